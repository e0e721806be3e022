#include "app/mbemain.h"

#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "alarm/alarmsettings.h"
#include "app/alarmlabel.h"
#include "app/alarmsink.h"
#include "app/mqttsink.h"
#include "app/recordsink.h"
#include "base/logging.h"
#include "core/settingsreader.h"
#include "monitor/mqttpublisher.h"
#include "monitor/mqttsettings.h"
#include "record/readingslog.h"
#include "station/stationmodel.h"
#include "station/stationoutputs.h"

#include <QLabel>
#include <QStatusBar>

#include <memory>

// The alarms only tell the operator and the record; the one action they may take, pausing a
// running program, is the operator's choice in the settings file. No alarm touches a set
// point or a shutter.
void MBEMain::SetupAlarms(const SettingsReader &file)
{
    const AlarmSettings alarmSettings = AlarmSettings::fromSettings(file);
    Alarms = new AlarmBook(this);
    AlarmWatch = new AlarmConditions(Alarms, alarmSettings, this);

    AlarmState = new AlarmLabel(Alarms);
    AlarmState->setSound(alarmSettings.sound);
    // Beside the link indicator, the bar's first widget.
    statusbar->insertPermanentWidget(1, AlarmState);

    // The outputs hear of each event before this (they were connected to the model first), so
    // the alarm's own line is recorded and published before the pause's.
    connect(Model, &StationModel::eventRecorded, this, [this](const RecordEvent &event) {
        if (event.kind == RecordEvent::Kind::AlarmRaised && !Alarm::isNoticeKey(event.value) &&
            AlarmWatch->settings().pauseProgram && ProgRunning && !ProgPaused)
            PauseOrResume(RecordEvent::Source::Station);
    });
}

// The publisher only reads the station's state; it takes no command from the broker. Without
// a broker set there is no publisher, no socket and nothing more in the status bar.
void MBEMain::SetupMonitor(const SettingsReader &file)
{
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
    Mqtt->start(StartMSecs);
    MqttState->setText(Mqtt->stateText());
}

// Until another message replaces it; a message the start has already shown (a limit that
// cannot be read) stays before it.
void MBEMain::ShowUnusableSettings(const QStringList &unusable)
{
    if (unusable.isEmpty())
        return;
    const QString message =
        tr("Settings not usable, ignored: %1").arg(unusable.join(QStringLiteral(", ")));
    const QString shown = statusbar->currentMessage();
    statusbar->showMessage(shown.isEmpty() ? message : shown + QLatin1Char(' ') + message);
}

// Each output hears of a cycle's readings, an event and a change of the alarms in this order.
// The record comes first. The alarm conditions come before the lab broker: an alarm they
// raise or clear over a cycle's readings reaches the record and the broker, as its event and
// the new list, before the broker gets that cycle's readings.
void MBEMain::SetupOutputs()
{
    Outputs->add(std::make_unique<RecordSink>(Readings, Events, &Recorder));
    Outputs->add(std::make_unique<AlarmSink>(AlarmWatch, Alarms, Model, Gpib,
                                             Readings ? Readings->file() : nullptr, Writer));
    if (Mqtt) {
        std::array<bool, Station::ChannelCount> inUse{};
        for (int ch = 0; ch < Station::ChannelCount; ++ch)
            inUse[size_t(ch)] = Model->inUse(ch);
        Outputs->add(std::make_unique<MqttSink>(Mqtt, StartMSecs, Model->alarms(), inUse));
    }
}
