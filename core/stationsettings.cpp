/*
 * Gathers the station's settings from three layers: built-in defaults, then the settings file,
 * then the command line, each overriding the one before. This works by passing the value found so
 * far as the fallback of the next read, so the file has to be read before the options. Ramp limits
 * take their own path through RampRule, which keeps unusable texts instead of dropping them. The
 * default locations of the settings file, programs and logs are worked out at the end.
 */
#include "core/stationsettings.h"

#include "base/logging.h"
#include "core/ramprule.h"
#include "core/settingsreader.h"

#include <QDir>
#include <QStandardPaths>

#include <cmath>

namespace {

// "generated" or "measured", in any case, into *source; false, leaving it, for any other text
// but none.
bool chartSourceValue(const QString &text, StationSettings::ChartSource *source)
{
    // No text counts as valid and leaves *source alone, so a missing key or option keeps the
    // earlier choice without a complaint.
    if (text.compare(QLatin1String("generated"), Qt::CaseInsensitive) == 0)
        *source = StationSettings::ChartSource::Generated;
    else if (text.compare(QLatin1String("measured"), Qt::CaseInsensitive) == 0)
        *source = StationSettings::ChartSource::Measured;
    else
        return text.isEmpty();
    return true;
}

} // namespace

StationSettings StationSettings::fromArguments(const QStringList &arguments)
{
    StationSettings s;
    const SettingsReader file(settingsFile());
    using Bound = SettingsReader::Bound;
    s.adapterHost = file.text(QStringLiteral("adapter/host"), s.adapterHost);
    const int port = file.wholeNumber(QStringLiteral("adapter/port"), s.adapterPort, 1);
    s.adapterPort = port <= 65535 ? port : s.adapterPort;
    s.adapterReadTimeout =
        file.number(QStringLiteral("adapter/readTimeout"), s.adapterReadTimeout, Bound::Above);
    s.programDir = file.text(QStringLiteral("program/folder"), s.programDir);
    s.logFolder = file.text(QStringLiteral("log/folder"), s.logFolder);
    s.logInterval = file.wholeNumber(QStringLiteral("log/interval"), s.logInterval, 0);
    s.logDebug = file.flag(QStringLiteral("log/debug"), s.logDebug);
    const QString chartKey = QStringLiteral("chart/source");
    // text() does not judge what it returns, so the bad value is reported here to get into
    // unusable() like those of the typed getters.
    if (!chartSourceValue(file.text(chartKey), &s.chartSource))
        file.refuse(chartKey);
    s.chartFitAxis = file.flag(QStringLiteral("chart/fitAxis"), s.chartFitAxis);
    for (int ch = 0; ch < Station::ChannelCount; ++ch) {
        // From the file's own text: a limit that cannot be read refuses rises instead of
        // leaving the channel unlimited.
        const RampRule::Limits limits = RampRule::limitsFromTexts(
            file.rawText(RampRule::setPointKey(ch)), file.rawText(RampRule::rateKey(ch)));
        // The number and the text must travel together: maxSetPoint is NaN both for no limit and
        // for an unreadable one, and only a non-null maxSetPointText tells them apart.
        s.maxSetPoint[ch] = limits.maxSetPoint;
        s.maxRate[ch] = limits.maxRate;
        s.maxSetPointText[ch] = limits.setPointText;
        s.maxRateText[ch] = limits.rateText;
    }
    const Options options(arguments);
    s.adapterHost = options.value(Options::Adapter, s.adapterHost);
    s.programDir = options.value(Options::ProgramDir, s.programDir);
    // Has no key in the file, so without the option it is empty rather than a value from an
    // earlier layer.
    s.runProgram = options.value(Options::RunProgram, QString());
    s.logFolder = options.value(Options::LogDir, s.logFolder);
    const QString chart = options.value(Options::Chart, QString());
    if (!chartSourceValue(chart, &s.chartSource))
        qCDebug(lcSettings) << "Chart source" << chart
                            << "is neither generated nor measured, ignored";
    s.mqttBroker = options.value(Options::Mqtt, QString());
    s.previewProgram = options.value(Options::Preview, QString());
    s.previewOutput = options.value(Options::Output, QString());
    s.compare = options.isSet(Options::Compare);
    // Positional arguments are taken as folders only with --compare and are otherwise left unused.
    if (s.compare)
        s.compareFolders = options.positional();
    // Copied after the last read from the file, as each getter may add to the list.
    s.unusable = file.unusable();
    return s;
}

// The Option values index this list, so its order must match theirs, and a new option goes into
// the same place in both. An entry with a value name takes the argument after it as its value;
// compare has none, so the folders that follow it stay positional.
StationSettings::Options::Options(const QStringList &arguments)
    : m_options({{QStringLiteral("adapter"), QString(), QStringLiteral("HOST")},
                 {QStringLiteral("program-dir"), QString(), QStringLiteral("DIR")},
                 {QStringLiteral("run-program"), QString(), QStringLiteral("FILE")},
                 {QStringLiteral("log-dir"), QString(), QStringLiteral("DIR")},
                 {QStringLiteral("chart"), QString(), QStringLiteral("SOURCE")},
                 {QStringLiteral("mqtt"), QString(), QStringLiteral("HOST[:PORT]")},
                 {QStringLiteral("preview"), QString(), QStringLiteral("PROGRAM")},
                 QCommandLineOption(QStringLiteral("compare")),
                 {QStringLiteral("output"), QString(), QStringLiteral("FILE")},
                 QCommandLineOption(QStringLiteral("help")),
                 QCommandLineOption(QStringLiteral("version"))})
{
    m_parser.addOptions(m_options);
    // Unknown arguments (-e and -j among them, which the language rule reads) and an option
    // without its value are ignored; every known option is still read.
    m_parser.parse(arguments);
}

QString StationSettings::Options::value(Option option, const QString &fallback) const
{
    // For an option given more than once, the last value counts: --chart measured --chart
    // generated gives "generated".
    const QStringList values = m_parser.values(m_options[option]);
    return values.isEmpty() ? fallback : values.last();
}

bool StationSettings::Options::isSet(Option option) const
{
    return m_parser.isSet(m_options[option]);
}

QStringList StationSettings::Options::positional() const
{
    return m_parser.positionalArguments();
}

QString StationSettings::settingsFile()
{
    // The generic locations do not depend on the application's name, so the path is the same
    // whether or not that name has been set.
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
