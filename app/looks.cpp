/*
 * Sets a two-state button's caption and colour from one flag, so they cannot disagree; the
 * button's previous style sheet is replaced entirely.
 */
#include "looks.h"

#include <QAbstractButton>

namespace Looks {

const QString OnStyle = QStringLiteral("background-color: rgb(255, 255, 15);");
const QString OffStyle = QStringLiteral("background-color: rgb(185, 185, 105);");

void apply(QAbstractButton *button, bool on, const QString &onText, const QString &offText)
{
    button->setText(on ? onText : offText);
    button->setStyleSheet(on ? OnStyle : OffStyle);
}

} // namespace Looks
