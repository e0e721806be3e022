/*
 * Defines the logging categories; four start at info level, and their debug output is switched on
 * at run time by filter rules built from their own names.
 */
#include "base/logging.h"

// Info and above only: no debug line unless a rule asks for it.
Q_LOGGING_CATEGORY(lcBus, "kovrel.bus", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPoll, "kovrel.poll", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRamp, "kovrel.ramp", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShutter, "kovrel.shutter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcProgram, "kovrel.program")
Q_LOGGING_CATEGORY(lcSettings, "kovrel.settings")
Q_LOGGING_CATEGORY(lcChart, "kovrel.chart")
Q_LOGGING_CATEGORY(lcStore, "kovrel.store")
Q_LOGGING_CATEGORY(lcSim, "kovrel.sim")
Q_LOGGING_CATEGORY(lcRecord, "kovrel.record")
Q_LOGGING_CATEGORY(lcAlarm, "kovrel.alarm")
Q_LOGGING_CATEGORY(lcMqtt, "kovrel.mqtt")

namespace Logging {

QStringList quietCategories()
{
    // A category newly defined with QtInfoMsg must be added here too, or showQuietLines() leaves
    // its debug lines off.
    return {QString::fromLatin1(lcBus().categoryName()),
            QString::fromLatin1(lcPoll().categoryName()),
            QString::fromLatin1(lcRamp().categoryName()),
            QString::fromLatin1(lcShutter().categoryName())};
}

void showQuietLines()
{
    QStringList rules;
    for (const QString &name : quietCategories())
        rules << name + QStringLiteral(".debug=true");
    // Qt takes one rule per line, the first here being "kovrel.bus.debug=true"; this call replaces
    // the rules of any earlier setFilterRules().
    QLoggingCategory::setFilterRules(rules.join(QLatin1Char('\n')));
}

} // namespace Logging
