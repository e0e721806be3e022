/*
 * Passes the channel number on to the channel table's names.
 */
#include "record/recordchannels.h"

#include "core/channeltable.h"

QString RecordChannels::name(int ch)
{
    return ChannelTable::name(ch);
}
