#include "recordchannels.h"

#include "channeltable.h"

QString RecordChannels::name(int ch)
{
    return ChannelTable::name(ch);
}
