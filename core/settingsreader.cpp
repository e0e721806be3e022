/*
 * Reads typed values from an INI file and notes those that are set but cannot be used. The typed
 * getters go through QSettings and share one path: a missing key quietly gives the fallback, while
 * a bad value is passed to refuse() first. The raw reading parses the file a second time by
 * itself, because QSettings splits values at commas; refuse() uses it to report what was really
 * written.
 */
#include "core/settingsreader.h"

#include "base/logging.h"

#include <QFile>
#include <QSettings>

#include <cmath>

SettingsReader::SettingsReader(const QString &path) : m_file(path, QSettings::IniFormat)
{
    // Has to come before the first value is read, or text outside ASCII would be decoded without
    // UTF-8.
    m_file.setIniCodec("UTF-8");
}

bool SettingsReader::contains(const QString &key) const
{
    return m_file.contains(key);
}

// Applies no rule of its own, so a caller that finds the text unusable reports it through
// refuse().
QString SettingsReader::text(const QString &key, const QString &fallback) const
{
    return m_file.value(key, fallback).toString();
}

double SettingsReader::number(const QString &key, double fallback, Bound bound,
                              double minimum) const
{
    if (!m_file.contains(key))
        return fallback;
    bool ok = false;
    // QSettings gives "1,200" as a list, whose toString() is empty, so the conversion fails and
    // the value is refused.
    const double v = m_file.value(key).toString().toDouble(&ok);
    const bool within = bound == Bound::Any       ? true
                        : bound == Bound::AtLeast ? v >= minimum
                                                  : v > minimum;
    if (ok && std::isfinite(v) && within)
        return v;
    refuse(key);
    return fallback;
}

int SettingsReader::wholeNumber(const QString &key, int fallback, int minimum) const
{
    if (!m_file.contains(key))
        return fallback;
    bool ok = false;
    const int v = m_file.value(key).toString().toInt(&ok);
    if (ok && v >= minimum)
        return v;
    refuse(key);
    return fallback;
}

bool SettingsReader::flag(const QString &key, bool fallback) const
{
    if (!m_file.contains(key))
        return fallback;
    const QString value = m_file.value(key).toString().trimmed().toLower();
    if (value == QLatin1String("true") || value == QLatin1String("1") ||
        value == QLatin1String("on") || value == QLatin1String("yes"))
        return true;
    if (value == QLatin1String("false") || value == QLatin1String("0") ||
        value == QLatin1String("off") || value == QLatin1String("no"))
        return false;
    refuse(key);
    return fallback;
}

QString SettingsReader::rawText(const QString &key) const
{
    QFile file(m_file.fileName());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    const QString general = QStringLiteral("General");
    const int slash = key.lastIndexOf(QLatin1Char('/'));
    const QString section = slash < 0 ? general : key.left(slash);
    const QString name = key.mid(slash + 1);
    QString flat = key;
    // QSettings also knows a key written flat, as channel2\maxRate with no section of its own, so
    // both spellings are matched below.
    flat.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString current = general;
    QString found;
    bool set = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            current = t.mid(1, t.size() - 2).trimmed();
            continue;
        }
        const int eq = t.indexOf(QLatin1Char('='));
        if (eq <= 0 || t.startsWith(QLatin1Char(';')))
            continue;
        const QString k = t.left(eq).trimmed();
        if ((current == section && k == name) || (current == general && k == flat)) {
            // The search goes on after a match, so the last of several assignments wins.
            found = t.mid(eq + 1).trimmed();
            set = true;
        }
    }
    if (!set)
        return QString();
    // Exactly two quotes are required, so "1,200" loses its quotes but a list such as "a","b"
    // keeps all of them.
    if (found.size() >= 2 && found.startsWith(QLatin1Char('"')) &&
        found.endsWith(QLatin1Char('"')) && found.count(QLatin1Char('"')) == 2)
        found = found.mid(1, found.size() - 2);
    // An empty value is returned non-null, since null tells the caller that the key is not set.
    return found.isEmpty() ? QStringLiteral("") : found;
}

void SettingsReader::refuse(const QString &key) const
{
    // As the operator wrote it, which QSettings may have read as a list.
    const QString value = rawText(key);
    qCDebug(lcSettings) << "Setting" << key << "=" << value << "is not usable, ignored";
    m_unusable << key + QLatin1Char('=') + value;
}
