#include "record/messagethrottle.h"

bool MessageThrottle::allow(qint64 nowMSecs)
{
    // A clock set back shows the message again rather than silencing it for the difference.
    if (m_shown && nowMSecs >= m_last && nowMSecs - m_last < m_interval)
        return false;
    m_shown = true;
    m_last = nowMSecs;
    return true;
}
