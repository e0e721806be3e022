#include "app/looks.h"

#include <QAbstractButton>

namespace Looks {

const QString OnStyle = QStringLiteral("background-color: rgb(255, 255, 15);");
const QString OffStyle = QStringLiteral("background-color: rgb(185, 185, 105);");

void apply(QAbstractButton *button, bool on, const QString &onText, const QString &offText)
{
    button->setText(on ? onText : offText);
    // Setting a sheet, even the one the button has, polishes it again with a new palette, and
    // the style caches the bevels it draws by palette; the "Now" row gets its state again at
    // every shutter command and reconnect, and would leave another set there each time.
    const QString &sheet = on ? OnStyle : OffStyle;
    if (button->styleSheet() != sheet)
        button->setStyleSheet(sheet);
}

} // namespace Looks
