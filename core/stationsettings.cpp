#include "stationsettings.h"

#include "logging.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

// The value of "--name VALUE" or "--name=VALUE"; the last occurrence wins.
QString optionValue(const QStringList &arguments, const QString &name, const QString &fallback)
{
    QString value = fallback;
    const QString withEquals = name + QLatin1Char('=');
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == name && i + 1 < arguments.size())
            value = arguments[++i];
        else if (arguments[i].startsWith(withEquals))
            value = arguments[i].mid(withEquals.size());
    }
    return value;
}

// A limit from the settings file: a finite number (above 0 where positive is set), else
// fallback; a value that is set but not usable is said in the debug log.
double limitValue(const QSettings &file, const QString &key, double fallback, bool positive)
{
    const QVariant stored = file.value(key);
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const double v = stored.toString().toDouble(&ok);
    if (ok && std::isfinite(v) && (!positive || v > 0))
        return v;
    qCDebug(lcSettings) << "Setting" << key << "=" << stored.toString()
                        << "is not a usable limit, ignored";
    return fallback;
}

// "generated" or "measured", in any case; anything else is said and leaves fallback.
StationSettings::ChartSource chartSourceValue(const QString &text,
                                              StationSettings::ChartSource fallback)
{
    if (text.compare(QLatin1String("generated"), Qt::CaseInsensitive) == 0)
        return StationSettings::ChartSource::Generated;
    if (text.compare(QLatin1String("measured"), Qt::CaseInsensitive) == 0)
        return StationSettings::ChartSource::Measured;
    if (!text.isEmpty())
        qCDebug(lcSettings) << "Chart source" << text
                            << "is neither generated nor measured, ignored";
    return fallback;
}

// Whole seconds from 0 up; anything else is said and leaves fallback.
int intervalValue(const QSettings &file, const QString &key, int fallback)
{
    const QVariant stored = file.value(key);
    if (!stored.isValid())
        return fallback;
    bool ok = false;
    const int v = stored.toString().toInt(&ok);
    if (ok && v >= 0)
        return v;
    qCDebug(lcSettings) << "Setting" << key << "=" << stored.toString()
                        << "is not a usable interval, ignored";
    return fallback;
}

} // namespace

StationSettings StationSettings::fromArguments(const QStringList &arguments)
{
    StationSettings s;
    QSettings file(settingsFile(), QSettings::IniFormat);
    s.adapterHost = file.value(QStringLiteral("adapter/host"), s.adapterHost).toString();
    s.adapterReadTimeout =
        limitValue(file, QStringLiteral("adapter/readTimeout"), s.adapterReadTimeout, true);
    s.programDir = file.value(QStringLiteral("program/folder"), s.programDir).toString();
    s.logFolder = file.value(QStringLiteral("log/folder"), s.logFolder).toString();
    s.logInterval = intervalValue(file, QStringLiteral("log/interval"), s.logInterval);
    s.chartSource =
        chartSourceValue(file.value(QStringLiteral("chart/source")).toString(), s.chartSource);
    for (int ch = 0; ch < Station::ChannelCount; ++ch) {
        const QString group = QStringLiteral("channel%1/").arg(ch + 1);
        s.maxSetPoint[ch] =
            limitValue(file, group + QStringLiteral("maxSetPoint"), s.maxSetPoint[ch], false);
        s.maxRate[ch] = limitValue(file, group + QStringLiteral("maxRate"), s.maxRate[ch], true);
    }
    s.adapterHost = optionValue(arguments, QStringLiteral("--adapter"), s.adapterHost);
    s.programDir = optionValue(arguments, QStringLiteral("--program-dir"), s.programDir);
    s.runProgram = optionValue(arguments, QStringLiteral("--run-program"), QString());
    s.logFolder = optionValue(arguments, QStringLiteral("--log-dir"), s.logFolder);
    s.chartSource = chartSourceValue(optionValue(arguments, QStringLiteral("--chart"), QString()),
                                     s.chartSource);
    s.mqttBroker = optionValue(arguments, QStringLiteral("--mqtt"), QString());
    return s;
}

QString StationSettings::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kovrel/Kovrel.ini");
}

QString StationSettings::defaultProgramDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
           QStringLiteral("/Kovrel-progs");
}

QString StationSettings::defaultLogDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Kovrel/logs");
}
