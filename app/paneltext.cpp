/*
 * Turns a double into short text, large values with an exponent: 1234567 becomes 1.23457e+06.
 */
#include "app/paneltext.h"

namespace PanelText {

QString general(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace PanelText
