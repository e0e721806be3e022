#include "core/settingsreader.h"

#include "base/logging.h"

#include <QSettings>

#include <cmath>

SettingsReader::SettingsReader(const QSettings &settings) : m_file(settings) {}

bool SettingsReader::contains(const QString &key) const
{
    return m_file.contains(key);
}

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

void SettingsReader::refuse(const QString &key) const
{
    qCDebug(lcSettings) << "Setting" << key << "=" << m_file.value(key).toString()
                        << "is not usable, ignored";
}
