/*
 * Looks up channel texts, checking the number before it indexes the arrays.
 */
#include "core/channeltable.h"

QString ChannelTable::name(int ch)
{
    return ch >= 0 && ch < Count ? QLatin1String(Names[ch]) : QString();
}

QString ChannelTable::id(int ch)
{
    return ch >= 0 && ch < Count ? QLatin1String(Ids[ch]) : QString();
}
