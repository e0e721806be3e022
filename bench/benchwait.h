#pragma once

#include <QEventLoop>
#include <QObject>
#include <QTimer>

// Runs the event loop, blocking as the station's own does, until done() holds (looked at every
// lookMSecs) or msecs have passed.
template <class Pred> bool waitFor(Pred done, int msecs, int lookMSecs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    look.start(lookMSecs);
    QTimer::singleShot(msecs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}
