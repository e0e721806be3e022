#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// The station's persistent key/value state, kept as a journal: every change is appended at
// once; at start-up the file is read in full (later lines win) and rewritten compactly.
class Conditions : public QObject
{
    Q_OBJECT
public:
    Conditions();

    void load(const QString &name);
    void loadDefault();
    QString value(const QString &key) const;
    void setValue(const QString &key, const QString &value);
    // Replaces the file by one line per key in key order; false leaves the old file in place.
    bool writeAll();
    void appendEntry(const QString &key, const QString &value);

    static constexpr const char *DefaultFile = "KovrelCurrentStat.dat";

private:
    QString fileName;
    QMap<QString, QString> entries;
};
