#pragma once

#include <QLoggingCategory>

// The station's debug lines by subject, so QT_LOGGING_RULES can turn on exactly the ones
// wanted (for example "kovrel.*.debug=false;kovrel.poll.debug=true"). Every category is on
// by default, as the lines were before they had one.
Q_DECLARE_LOGGING_CATEGORY(lcBus)      // "kovrel.bus": the adapter link, who holds the bus
Q_DECLARE_LOGGING_CATEGORY(lcPoll)     // "kovrel.poll": the temperature poll cycle
Q_DECLARE_LOGGING_CATEGORY(lcRamp)     // "kovrel.ramp": ramps and set points
Q_DECLARE_LOGGING_CATEGORY(lcShutter)  // "kovrel.shutter": the shutter controller
Q_DECLARE_LOGGING_CATEGORY(lcProgram)  // "kovrel.program": the auto program and its files
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "kovrel.settings": the station's settings file
Q_DECLARE_LOGGING_CATEGORY(lcChart)    // "kovrel.chart": the time chart
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // "kovrel.store": the state store and its files
Q_DECLARE_LOGGING_CATEGORY(lcSim)      // "kovrel.sim": the simulated chamber
Q_DECLARE_LOGGING_CATEGORY(lcRecord)   // "kovrel.record": the growth record
Q_DECLARE_LOGGING_CATEGORY(lcAlarm)    // "kovrel.alarm": the alarms
Q_DECLARE_LOGGING_CATEGORY(lcMqtt)     // "kovrel.mqtt": the lab-monitoring publisher
