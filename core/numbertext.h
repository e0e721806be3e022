#pragma once

#include <QString>

// The station's one rule for a number written as text: what the operator types into an edit,
// a program file's field, the value in a controller's reply. Text that is not a finite number
// (letters, "nan", "inf", an overflow such as "1e99999") is no number.
class NumberText
{
public:
    // The number, or 0 for text that is none.
    static double value(const QString &text);
    static bool isNumber(const QString &text);
};
