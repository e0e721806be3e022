#include "mbemain.h"

#include "alarmbook.h"
#include "alarmconditions.h"
#include "alarmlabel.h"
#include "alarmsettings.h"
#include "dailycsvlog.h"
#include "eventlog.h"
#include "gpib.h"
#include "logging.h"
#include "mqttpublisher.h"
#include "mqttsettings.h"
#include "readingslog.h"
#include "recordwriter.h"

#include <QLabel>
#include <QSettings>
#include <QStatusBar>

#include <cmath>

namespace {

// The alarm's line in the event record: its kind as the value, its English text as the detail.
void recordAlarm(EventLog *events, RecordEvent::Kind kind, RecordEvent::Source source,
                 const Alarm &alarm)
{
    if (events)
        events->record(kind, source, alarm.channel, Alarm::kindKey(alarm.kind), alarm.englishText);
}

} // namespace

// The alarms only tell the operator and the record; the one action they may take, pausing a
// running program, is the operator's choice in the settings file. No alarm touches a set
// point or a shutter.
void MBEMain::SetupAlarms()
{
    const AlarmSettings alarmSettings = AlarmSettings::fromSettings(
        QSettings(StationSettings::settingsFile(), QSettings::IniFormat));
    Alarms = new AlarmBook(this);
    AlarmWatch = new AlarmConditions(Alarms, alarmSettings, this);

    AlarmState = new AlarmLabel(Alarms);
    AlarmState->setSound(alarmSettings.sound);
    // Beside the link indicator, the bar's first widget.
    statusbar->insertPermanentWidget(1, AlarmState);

    connect(this, &MBEMain::ReadingsTaken, AlarmWatch, [this](qint64, const ReadingsRow &row) {
        QVector<ChannelReading> channels(CellActive.size());
        for (int ch = 0; ch < channels.size(); ++ch) {
            ChannelReading &c = channels[ch];
            c.inUse = CellActive[ch];
            c.reading = CellReading[ch] && row.measured[ch].has_value();
            c.value = row.measured[ch].value_or(0.0);
            if (ch < AckedSetPoint.size())
                c.setPoint = AckedSetPoint[ch];
        }
        AlarmWatch->pollCycleEnded(channels);
    });
    connect(this, &MBEMain::SetPointAnswered, AlarmWatch, &AlarmConditions::setPointAnswered);
    connect(Gpib, &GPIB::linkChanged, AlarmWatch, &AlarmConditions::linkChanged);
    AlarmWatch->linkChanged(Gpib->isUp());
    if (Readings) {
        DailyCsvLog *file = Readings->file();
        connect(file, &DailyCsvLog::writeFailed, AlarmWatch,
                [this] { AlarmWatch->readingsLogWritten(false); });
        connect(file, &DailyCsvLog::writingResumed, AlarmWatch,
                [this] { AlarmWatch->readingsLogWritten(true); });
    }
    if (Writer) {
        // Raised once the call that dropped a line has returned, so the alarm's own event line
        // does not cut into the event being recorded.
        connect(
            Writer, &RecordWriter::droppingStarted, AlarmWatch,
            [this] { AlarmWatch->recordLinesDropping(true); }, Qt::QueuedConnection);
        connect(Writer, &RecordWriter::droppingEnded, AlarmWatch,
                [this] { AlarmWatch->recordLinesDropping(false); });
    }

    connect(Alarms, &AlarmBook::raised, this, [this](const Alarm &alarm) {
        recordAlarm(Events, RecordEvent::Kind::AlarmRaised, RecordEvent::Source::Station, alarm);
        if (AlarmWatch->settings().pauseProgram && ProgRunning && !ProgPaused)
            PauseOrResume(RecordEvent::Source::Station);
    });
    connect(Alarms, &AlarmBook::cleared, this, [this](const Alarm &alarm) {
        recordAlarm(Events, RecordEvent::Kind::AlarmCleared, RecordEvent::Source::Station, alarm);
    });
    connect(Alarms, &AlarmBook::acknowledged, this, [this](const Alarm &alarm) {
        recordAlarm(Events, RecordEvent::Kind::AlarmAcknowledged, RecordEvent::Source::Operator,
                    alarm);
    });
}

// The publisher only reads the station's state; it takes no command from the broker. Without
// a broker set there is no publisher, no socket and nothing more in the status bar.
void MBEMain::SetupMonitor()
{
    QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
    MqttSettings mqtt = MqttSettings::fromSettings(file);
    if (!Settings.mqttBroker.isEmpty() &&
        !MqttSettings::parseHostPort(Settings.mqttBroker, &mqtt.host, &mqtt.port))
        qCDebug(lcMqtt) << "MQTT broker option not understood:" << Settings.mqttBroker;
    if (!mqtt.isConfigured())
        return;

    Mqtt = new MqttPublisher(mqtt, this);
    MqttState = new QLabel;
    MqttState->setObjectName(QStringLiteral("MqttState"));
    // After the link indicator and the alarms.
    statusbar->insertPermanentWidget(2, MqttState);
    connect(Mqtt, &MqttPublisher::stateChanged, MqttState, [this](MqttPublisher::State state) {
        MqttState->setText(Mqtt->stateText());
        MqttState->setStyleSheet(state == MqttPublisher::State::Disconnected
                                     ? QStringLiteral("color: rgb(200, 0, 0);")
                                     : QString());
    });

    connect(this, &MBEMain::ReadingsTaken, Mqtt, [this](qint64 msecs, const ReadingsRow &row) {
        Mqtt->publishReadings(row.toJson(msecs, StartMSecs));
    });
    if (Events) {
        connect(Events, &EventLog::recorded, Mqtt,
                [this](const RecordEvent &event) { Mqtt->publishEvent(event.toJson()); });
    }
    if (Alarms) {
        connect(Alarms, &AlarmBook::changed, Mqtt,
                [this] { Mqtt->publishAlarms(Alarms->toJson()); });
        Mqtt->publishAlarms(Alarms->toJson());
    }
    Mqtt->start(StartMSecs);
    MqttState->setText(Mqtt->stateText());
}
