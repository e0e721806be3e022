#include "core/stationsettings.h"

#include "base/logging.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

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
    const Options options(arguments);
    s.adapterHost = options.value(Options::Adapter, s.adapterHost);
    s.programDir = options.value(Options::ProgramDir, s.programDir);
    s.runProgram = options.value(Options::RunProgram, QString());
    s.logFolder = options.value(Options::LogDir, s.logFolder);
    s.chartSource = chartSourceValue(options.value(Options::Chart, QString()), s.chartSource);
    s.mqttBroker = options.value(Options::Mqtt, QString());
    return s;
}

StationSettings::Options::Options(const QStringList &arguments)
    : options({{QStringLiteral("adapter"), QString(), QStringLiteral("HOST")},
               {QStringLiteral("program-dir"), QString(), QStringLiteral("DIR")},
               {QStringLiteral("run-program"), QString(), QStringLiteral("FILE")},
               {QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")},
               {QStringLiteral("chart"), QString(), QStringLiteral("SOURCE")},
               {QStringLiteral("mqtt"), QString(), QStringLiteral("HOST[:PORT]")},
               QCommandLineOption(QStringLiteral("help")),
               QCommandLineOption(QStringLiteral("version"))})
{
    parser.addOptions(options);
    // Unknown arguments (-e and -j among them, which the language rule reads) and an option
    // without its value are ignored; every known option is still read.
    parser.parse(arguments);
}

QString StationSettings::Options::value(Option option, const QString &fallback) const
{
    const QStringList values = parser.values(options[option]);
    return values.isEmpty() ? fallback : values.last();
}

bool StationSettings::Options::isSet(Option option) const
{
    return parser.isSet(options[option]);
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
