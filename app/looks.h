#pragma once

#include <QString>

class QAbstractButton;

// The on/off look shared by every two-state button of the station: "on" (open, in use,
// running, paused) is yellow, "off" is olive; the caption changes with it.
namespace Looks {

extern const QString OnStyle;
extern const QString OffStyle;

// The sheet is set only when it is not the one the button has.
void apply(QAbstractButton *button, bool on, const QString &onText, const QString &offText);

} // namespace Looks
