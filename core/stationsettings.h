#pragma once

#include "core/station.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <limits>

// The station's settings: each one from its command-line option, else from the settings file
// (INI), else its default.
struct StationSettings
{
    // Where the simulated chamber listens; the instrument-LAN address is the operator's to set.
    QString adapterHost = QStringLiteral("127.0.0.1");
    // adapter/port; only a simulated chamber on a port of its own needs another.
    int adapterPort = 1234;
    // How long the adapter reads an instrument that does not answer, seconds
    // (adapter/readTimeout). The station plans around it; it is never sent to the adapter.
    double adapterReadTimeout = 3.0;
    QString programDir = defaultProgramDir();
    // A program file to load and run right after start; none by default.
    QString runProgram;
    // --preview PROGRAM --output FILE.png: draw the program as it would run into the picture
    // and end, with no window, no adapter and no record.
    QString previewProgram;
    // Also where --compare writes its picture.
    QString previewOutput;
    // --compare RUN_FOLDER RUN_FOLDER...: draw the runs of these report folders over each
    // other into the picture of --output and end, as --preview does.
    bool compare = false;
    QStringList compareFolders;
    // The lab's MQTT broker, "HOST" or "HOST:PORT", from --mqtt; when empty, the settings
    // file's mqtt/host holds. The rest of the mqtt/ keys (the password among them) come from
    // the settings file only.
    QString mqttBroker;
    // Where the day's readings and event files and the run reports go (log/folder,
    // --log-dir); created when missing.
    QString logFolder = defaultLogDir();
    // Seconds between lines of the readings file (log/interval); 0, the default, writes a line
    // every poll cycle.
    int logInterval = 0;
    // What the chart draws (chart/source, --chart): the generated signal the record file
    // holds, or the measured readings.
    enum class ChartSource
    {
        Generated,
        Measured
    };
    ChartSource chartSource = ChartSource::Generated;
    // chart/fitAxis: the measured chart's value axis follows the readings in view.
    bool chartFitAxis = false;
    // log/debug: the debug lines of every poll cycle and command too (Logging::showQuietLines).
    bool logDebug = false;
    // The settings file's values that are set but not usable, as "key=value"; each is ignored.
    QStringList unusable;

    // Highest target a ramp may have, deg C, per channel (settings channel1/maxSetPoint ..
    // channel9/maxSetPoint); NaN where none is set, the default.
    QVector<double> maxSetPoint =
        QVector<double>(Station::ChannelCount, std::numeric_limits<double>::quiet_NaN());
    // Fastest rise of a ramp, deg C per minute, per channel (channelN/maxRate).
    QVector<double> maxRate = QVector<double>(Station::ChannelCount, 50.0);
    // The text of channelN/maxSetPoint or channelN/maxRate when it is set but not usable (not
    // a plain number, or a rate not above 0), which refuses every rising ramp of the channel;
    // null where the value is usable or not set.
    QVector<QString> maxSetPointText = QVector<QString>(Station::ChannelCount);
    QVector<QString> maxRateText = QVector<QString>(Station::ChannelCount);

    // The station's long options ("--name VALUE" or "--name=VALUE", the last one wins);
    // arguments[0] is the program name.
    class Options
    {
    public:
        enum Option
        {
            Adapter,
            ProgramDir,
            RunProgram,
            LogDir,
            Chart,
            Mqtt,
            Preview,
            Compare,
            Output,
            Help,
            Version
        };
        explicit Options(const QStringList &arguments);
        // The option's last value, fallback when it is not given with one.
        QString value(Option option, const QString &fallback) const;
        bool isSet(Option option) const;
        // The arguments that belong to no option: the run folders of --compare.
        QStringList positional() const;

    private:
        QList<QCommandLineOption> m_options;
        QCommandLineParser m_parser;
    };

    static StationSettings fromArguments(const QStringList &arguments);
    // The settings file, Kovrel/Kovrel.ini under the user's configuration folder.
    static QString settingsFile();
    static QString defaultProgramDir();
    // Kovrel/logs under the user's data folder (~/.local/share/Kovrel/logs).
    static QString defaultLogDir();
};
