#include "record/messagethrottle.h"

bool MessageThrottle::allow(qint64 nowMSecs)
{
    // A clock set back shows the message again rather than silencing it for the difference.
    if (shown && nowMSecs >= last && nowMSecs - last < interval)
        return false;
    shown = true;
    last = nowMSecs;
    return true;
}
