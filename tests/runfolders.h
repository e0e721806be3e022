#pragma once

#include "core/recordtime.h"
#include "record/csvformat.h"
#include "record/readingslog.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QtTest>

// Run report folders as the station leaves them, made by hand for the comparison's tests.
namespace RunFolders {

constexpr qint64 At190304 = 1797588184000; // 2026-12-18T19:03:04.000+09:00

// A file of a run folder, its folders made.
inline void put(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A readings.csv of a minute from 19:03:04, every 10 s, Ga measured at 600 + rise * s.
inline QByteArray gaReadings(double rise)
{
    const QStringList header = ReadingsLog::columns();
    QByteArray out = CsvFormat::line(header);
    for (int s = 0; s <= 60; s += 10) {
        QStringList fields;
        for (int i = 0; i < header.size(); ++i)
            fields << QString();
        fields[0] = RecordTime::iso(At190304 + s * 1000);
        fields[header.indexOf(QLatin1String("Ga measured"))] = QString::number(600 + rise * s);
        out += CsvFormat::line(fields);
    }
    return out;
}

} // namespace RunFolders
