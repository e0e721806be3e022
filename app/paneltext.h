#pragma once

#include <QString>

// How the window writes numbers back and how long it shows an operator's error.
namespace PanelText {

// Status-bar messages of operator errors stay this long.
constexpr int MessageMSecs = 2000;

// The general format with six significant digits: 50.0 as 50, 1025.5 as 1025.5.
QString general(double v);

} // namespace PanelText
