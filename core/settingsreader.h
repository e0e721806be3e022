#pragma once

#include <QString>

class QSettings;

// The settings file's values as the station takes them, by one rule for every key: a key that
// is not set gives the fallback; a value that is set but not usable is said in the debug log
// (kovrel.settings) and gives the fallback too.
class SettingsReader
{
public:
    // The file is not owned and must outlive the reader.
    explicit SettingsReader(const QSettings &file);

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

private:
    void refuse(const QString &key) const;

    const QSettings &m_file;
};
