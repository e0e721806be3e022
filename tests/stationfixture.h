#pragma once

#include "app/mbemain.h"
#include "base/clock.h"
#include "bus/gpib.h"
#include "core/recordtime.h"
#include "record/recordwriter.h"
#include "sim/simchamber.h"
#include "station/stationmodel.h"
#include "stationwire.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <optional>

// Collects into *events what the station's model records, of one kind or of every kind, for
// as long as listening lives.
inline void hearEvents(StationModel *model, QObject *listening, QVector<RecordEvent> *events,
                       std::optional<RecordEvent::Kind> kind = std::nullopt)
{
    QObject::connect(model, &StationModel::eventRecorded, listening,
                     [events, kind](const RecordEvent &event) {
                         if (!kind || event.kind == *kind)
                             *events << event;
                     });
}

// A station window connected to its own simulated chamber on a loopback address of the test,
// working in a temporary folder. The poll timer is stopped: tests run the poll cycle one
// step at a time, as the timer would, with the test clock. Each run waits for the record's
// writer to write what the run handed it, so the files are as the run left them.
class StationFixture
{
public:
    static constexpr qint64 T0 = 1700000000000;

    explicit StationFixture(const QString &address, bool stopPoll = true)
        : adapterAddress(address), keepPoll(!stopPoll)
    {
    }

    // Starts the chamber and the window; fails the test when either cannot come up.
    bool start()
    {
        if (!dir.isValid() || !QDir::setCurrent(dir.path()))
            return false;
        Clock::setTestTime(T0);
        // The chamber picks a free port itself, so two runs of the suite side by side do not
        // meet; the station and a restarted chamber use that port from then on.
        if (!sim.listen(QHostAddress(adapterAddress), 0))
            return false;
        adapterPort = sim.port();
        return open();
    }

    // For a station that starts before its chamber: the chamber picks a free port and stops
    // listening again, to listen there later.
    bool pickPortAndStop()
    {
        if (!sim.listen(QHostAddress(adapterAddress), 0))
            return false;
        adapterPort = sim.port();
        sim.stopListening();
        return true;
    }

    // A window in the same working folder, as after a restart of the station.
    bool open()
    {
        window.reset();
        StationSettings settings = baseSettings;
        settings.adapterHost = adapterAddress;
        settings.adapterPort = adapterPort;
        settings.programDir = dir.filePath(QStringLiteral("progs"));
        window.reset(new MBEMain(settings));
        if (!keepPoll)
            window->TMPTimer->stop();
        // The adapter answers the link's opening query; once that line is in, nothing of
        // the start-up is still on its way.
        QSignalSpy lines(window->Gpib, SIGNAL(dataReady(int, QByteArray)));
        return QTest::qWaitFor([&] { return window->Gpib->isUp() && !lines.isEmpty(); }, 5000);
    }

    template <class T = QWidget> T *widget(const QString &name) const
    {
        return window->findChild<T *>(name);
    }

    void click(const QString &name) { widget<QAbstractButton>(name)->click(); }

    // One run of the poll cycle, then the events it caused.
    void pollOnce()
    {
        QMetaObject::invokeMethod(window.get(), "WatchTMP");
        if (awaitRecord)
            window->recordWriter()->waitIdle(RecordWaitMSecs);
        QCoreApplication::processEvents();
    }

    // Until the writer has written everything the station handed it and the station has taken
    // the outcomes, which may hand it more (an alarm's event line); false after msecs.
    bool waitRecordWritten(int msecs = RecordWaitMSecs)
    {
        RecordWriter *writer = window->recordWriter();
        for (;;) {
            QCoreApplication::processEvents();
            const qint64 added = writer->added();
            if (!writer->waitIdle(msecs))
                return false;
            QCoreApplication::processEvents();
            if (writer->added() == added)
                return true;
        }
    }

    // Today's file of the growth record of this kind ("readings", "events"), where the
    // station writes it.
    QString dayFile(const QString &kind) const
    {
        return QDir(window->settings().logFolder)
            .filePath(RecordTime::day(Clock::nowMSecs()) + QLatin1Char('-') + kind +
                      QLatin1String(".csv"));
    }

    // Runs the poll cycle as the 10 ms timer would, each run 10 ms on the clock, waiting for
    // an awaited reply up to its time-out; stops when done() holds or after maxRuns.
    template <class Pred> bool pollUntil(Pred done, int maxRuns = 5000, int replyWaitMSecs = 1000)
    {
        for (int run = 0; run < maxRuns; ++run) {
            if (done())
                return true;
            pollOnce();
            Clock::advance(10);
            // A reply that does not come in time is left to the poll's own time-out.
            if (window->TMPPhase == MBEMain::Await && !silence)
                waitForReply(replyWaitMSecs);
        }
        return done();
    }

    // Waits for lines from the adapter until the awaited reply is in or msecs have passed.
    void waitForReply(int msecs)
    {
        QElapsedTimer timer;
        timer.start();
        QSignalSpy lines(window->Gpib, SIGNAL(dataReady(int, QByteArray)));
        while (window->TMPPhase == MBEMain::Await && timer.elapsed() < msecs)
            lines.wait(int(msecs - timer.elapsed()));
    }

    // Runs whole poll cycles until the record step has run n more times.
    bool pollCycles(int n)
    {
        int left = n;
        int lastCh = window->TMPCh;
        return pollUntil([&] {
            if (window->TMPCh < lastCh)
                --left;
            lastCh = window->TMPCh;
            return left <= 0;
        });
    }

    // Waits until the chamber has received bytes ending in tail.
    bool receivedEndsWith(const QByteArray &tail, int msecs = 3000)
    {
        return QTest::qWaitFor([&] { return sim.received().endsWith(tail); }, msecs);
    }

    QString adapterAddress;
    // The chamber's port once start() has it listening.
    quint16 adapterPort = 0;
    // The settings of the window but for the adapter and the program folder.
    StationSettings baseSettings;
    bool keepPoll;
    // When set, pollUntil does not wait for awaited replies (controllers that stay silent).
    bool silence = false;
    // Cleared while a test holds the writer, as a stalled disk would.
    bool awaitRecord = true;
    static constexpr int RecordWaitMSecs = 5000;
    QTemporaryDir dir;
    SimChamber sim;
    std::unique_ptr<MBEMain> window;
};
