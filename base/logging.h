#pragma once

#include <QLoggingCategory>
#include <QStringList>

// The station's debug lines by subject, so QT_LOGGING_RULES can turn on exactly the ones
// wanted (for example "kovrel.poll.debug=true"). The categories that write a line at every
// poll cycle or command, marked "quiet", keep their debug lines off unless a rule or the
// setting log/debug turns them on, so a day at the station leaves a session log of a few
// lines rather than some 240 MB; the other categories are on.
Q_DECLARE_LOGGING_CATEGORY(lcBus)      // "kovrel.bus": the adapter link, who holds the bus; quiet
Q_DECLARE_LOGGING_CATEGORY(lcPoll)     // "kovrel.poll": the temperature poll cycle; quiet
Q_DECLARE_LOGGING_CATEGORY(lcRamp)     // "kovrel.ramp": ramps and set points; quiet
Q_DECLARE_LOGGING_CATEGORY(lcShutter)  // "kovrel.shutter": the shutter controller; quiet
Q_DECLARE_LOGGING_CATEGORY(lcProgram)  // "kovrel.program": the auto program and its files
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "kovrel.settings": the station's settings file
Q_DECLARE_LOGGING_CATEGORY(lcChart)    // "kovrel.chart": the time chart
Q_DECLARE_LOGGING_CATEGORY(lcStore)    // "kovrel.store": the state store and its files
Q_DECLARE_LOGGING_CATEGORY(lcSim)      // "kovrel.sim": the simulated chamber
Q_DECLARE_LOGGING_CATEGORY(lcRecord)   // "kovrel.record": the growth record
Q_DECLARE_LOGGING_CATEGORY(lcAlarm)    // "kovrel.alarm": the alarms
Q_DECLARE_LOGGING_CATEGORY(lcMqtt)     // "kovrel.mqtt": the lab-monitoring publisher

namespace Logging {

// The names of the quiet categories.
QStringList quietCategories();

// Turns the quiet categories' debug lines on, as the rules "kovrel.poll.debug=true" and so on
// would; QT_LOGGING_RULES and QT_LOGGING_CONF still have the last word.
void showQuietLines();

} // namespace Logging
