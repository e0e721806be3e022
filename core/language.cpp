/*
 * Picks the interface language from the command line and loads Qt's own translations.
 */
#include "core/language.h"

#include "base/logging.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace Language {

bool wantsJapanese(const QStringList &arguments)
{
    int flag = 1;
    // Index 0 is the program name, so options start at 1.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-j"))
            flag = 1;
        else if (arguments[i] == QLatin1String("-e"))
            flag = 0;
    }
    // Tested after the loop, so the program name outweighs the options: "Kovrele" stays English
    // even with "-j".
    if (!arguments.isEmpty() && arguments[0].contains(QLatin1String("Kovrele")))
        flag = 0;
    return flag == 1;
}

bool loadQtCatalogue(QTranslator &translator)
{
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (translator.load(QStringLiteral("qtbase_ja"), folder))
        return true;
    qCDebug(lcSettings) << "Qt's Japanese catalogue qtbase_ja is not in" << folder
                        << "(package qttranslations5-l10n): Qt's own dialogs stay English";
    return false;
}

} // namespace Language
