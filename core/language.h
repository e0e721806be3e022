#pragma once

#include <QStringList>

class QTranslator;

namespace Language {

// True when the interface is to be Japanese: "-j" and "-e" after the program name, the last
// one winning, Japanese when neither is given; a program name containing "Kovrele" is English.
bool wantsJapanese(const QStringList &arguments);

// Loads Qt's own Japanese catalogue (qtbase_ja from Qt's translations folder, Debian's
// qttranslations5-l10n) into translator: the texts of Qt's dialogs and standard buttons, such
// as the file dialogs and the overwrite question. False, with a debug line, when it is not
// there; those texts then stay English.
bool loadQtCatalogue(QTranslator &translator);

} // namespace Language
