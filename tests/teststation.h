#pragma once

#include "app/aline.h"
#include "app/mbemain.h"
#include "core/programfile.h"
#include "station/stationmodel.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>

// A station window working in a temporary folder, with the program folder inside it and the
// temperature poll stopped, and helpers that read and write whole step rows as plain values.
class TestStation
{
public:
    // The steps of the program table.
    static constexpr int ProgramRows = 200;

    explicit TestStation(const QString &adapterHost)
    {
        previousDir = QDir::currentPath();
        QDir::setCurrent(work.path());
        StationSettings settings;
        settings.adapterHost = adapterHost;
        settings.programDir = programDir();
        w = new MBEMain(settings);
        w->TMPTimer->stop();
    }
    ~TestStation()
    {
        delete w;
        QDir::setCurrent(previousDir);
    }
    TestStation(const TestStation &) = delete;
    TestStation &operator=(const TestStation &) = delete;

    // Every channel has a reading of value, as the poll leaves it after reading each channel
    // (the poll itself is stopped here, and ramps start only from a reading).
    void showReadings(const QString &value)
    {
        for (int ch = 0; ch < StationModel::Channels; ++ch)
            w->model()->setReading(ch, StationModel::Reading{value.toDouble(), true, 0});
    }

    QString programDir() const { return work.filePath(QStringLiteral("progs")); }
    QString path(const QString &name) const { return work.filePath(name); }

    void call(const char *slot) { QMetaObject::invokeMethod(w, slot); }
    void call(const char *slot, const QString &argument)
    {
        QMetaObject::invokeMethod(w, slot, Q_ARG(QString, argument));
    }

    static ProgramFile::Row newRow()
    {
        ProgramFile::Row row;
        for (int j = 0; j < ProgramFile::TempFields; ++j)
            row.temps << QStringLiteral("0");
        row.shutters = QVector<bool>(ProgramFile::ShutterFields, false);
        return row;
    }

    // What the row's widgets show, the time and count as typed.
    struct Shown
    {
        QStringList temps;
        QVector<bool> shutters;
        QString time;
        QString group;
        QString times;
        bool operator==(const Shown &o) const
        {
            return temps == o.temps && shutters == o.shutters && time == o.time &&
                   group == o.group && times == o.times;
        }
    };

    static Shown shown(aLine *line)
    {
        Shown s;
        for (int j = 0; j < line->NTemp(); ++j)
            s.temps << line->TempText(j);
        for (int k = 0; k < line->NShutter(); ++k)
            s.shutters << line->State(k);
        s.time = line->TimeEdit->text();
        s.group = line->Group();
        s.times = line->TimesEdit->text();
        return s;
    }

    static Shown shown(const ProgramFile::Row &row)
    {
        Shown s;
        s.temps = row.temps;
        s.shutters = row.shutters;
        s.time = QString::number(row.time, 'g', 6);
        s.group = row.group;
        s.times = QString::number(row.times);
        return s;
    }

    QVector<Shown> table() const
    {
        QVector<Shown> t;
        for (aLine *line : qAsConst(w->ProgLines))
            t << shown(line);
        return t;
    }

    // Gives step index distinct values: temperature texts, a shutter pattern, time, group, count.
    void mark(int index, const QString &group = QString(), int times = 1)
    {
        aLine *line = w->ProgLines[index];
        for (int j = 0; j < line->NTemp(); ++j)
            line->SetTempText(j, QString::number(index * 10 + j));
        for (int k = 0; k < line->NShutter(); ++k)
            line->SetState(k, ((index >> (k % 3)) & 1) != 0);
        line->SetTime(index + 0.5);
        line->SetGroup(group);
        line->SetTimes(times);
    }

    // Steps with the given times, everything else as a new row.
    void setTimes(const QVector<double> &times)
    {
        for (int i = 0; i < times.size(); ++i)
            w->ProgLines[i]->SetTime(times[i]);
    }

    QTemporaryDir work;
    QString previousDir;
    MBEMain *w = nullptr;
};
