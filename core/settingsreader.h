#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

// The settings file's values as the station takes them, by one rule for every key: a key that
// is not set gives the fallback; a value that is set but not usable is said in the debug log
// (kovrel.settings), kept in unusable() and gives the fallback too. The one place the station
// opens its settings file.
class SettingsReader
{
public:
    // The INI file at path, read as UTF-8, as an operator's editor writes it; a missing file
    // has no keys.
    explicit SettingsReader(const QString &path);

    enum class Bound
    {
        // Any finite number.
        Any,
        // Finite and at least the minimum.
        AtLeast,
        // Finite and above the minimum.
        Above
    };

    bool contains(const QString &key) const;
    QString text(const QString &key, const QString &fallback = QString()) const;
    double number(const QString &key, double fallback, Bound bound = Bound::Any,
                  double minimum = 0) const;
    // A whole number of at least minimum.
    int wholeNumber(const QString &key, int fallback, int minimum) const;
    // true, 1, on, yes or false, 0, off, no, in any case.
    bool flag(const QString &key, bool fallback) const;
    // The value's text as the file holds it (UTF-8), trimmed, a quoted text without its
    // quotes; null for a key that is not set. Unlike text(), "1,200" stays one text.
    QString rawText(const QString &key) const;

    // Says that key's value is set but not usable, for a rule of the caller's own.
    void refuse(const QString &key) const;
    // Each value met that is set but not usable, as "key=value", in the order met.
    QStringList unusable() const { return m_unusable; }

private:
    QSettings m_file;
    mutable QStringList m_unusable;
};
