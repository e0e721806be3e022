#include "core/language.h"

namespace Language {

bool wantsJapanese(const QStringList &arguments)
{
    int flag = 1;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-j"))
            flag = 1;
        else if (arguments[i] == QLatin1String("-e"))
            flag = 0;
    }
    if (!arguments.isEmpty() && arguments[0].contains(QLatin1String("Kovrele")))
        flag = 0;
    return flag == 1;
}

} // namespace Language
