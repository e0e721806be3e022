#pragma once

#include <QStringList>

namespace Language {

// True when the interface is to be Japanese: "-j" and "-e" after the program name, the last
// one winning, Japanese when neither is given; a program name containing "Kovrele" is English.
bool wantsJapanese(const QStringList &arguments);

} // namespace Language
