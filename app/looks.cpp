#include "looks.h"

#include <QAbstractButton>

namespace Looks {

const QString OnStyle = QStringLiteral("background-color: rgb(255, 255, 15);");
const QString OffStyle = QStringLiteral("background-color: rgb(185, 185, 105);");

void apply(QAbstractButton *button, bool on, const QString &onText, const QString &offText)
{
    button->setText(on ? onText : offText);
    // Setting a sheet, even the one the button has, polishes it again with a new palette; the
    // style keeps its drawn bevels in the pixmap cache by palette, so each restyle leaves
    // another set there until the cache is full (10 MB). The "Now" row is restyled at every
    // shutter command and every reconnect.
    const QString &sheet = on ? OnStyle : OffStyle;
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
}

} // namespace Looks
