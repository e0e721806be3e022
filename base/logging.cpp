#include "base/logging.h"

Q_LOGGING_CATEGORY(lcBus, "kovrel.bus")
Q_LOGGING_CATEGORY(lcPoll, "kovrel.poll")
Q_LOGGING_CATEGORY(lcRamp, "kovrel.ramp")
Q_LOGGING_CATEGORY(lcShutter, "kovrel.shutter")
Q_LOGGING_CATEGORY(lcProgram, "kovrel.program")
Q_LOGGING_CATEGORY(lcSettings, "kovrel.settings")
Q_LOGGING_CATEGORY(lcChart, "kovrel.chart")
Q_LOGGING_CATEGORY(lcStore, "kovrel.store")
Q_LOGGING_CATEGORY(lcSim, "kovrel.sim")
Q_LOGGING_CATEGORY(lcRecord, "kovrel.record")
Q_LOGGING_CATEGORY(lcAlarm, "kovrel.alarm")
Q_LOGGING_CATEGORY(lcMqtt, "kovrel.mqtt")
