#include "aline.h"
#include "stationfixture.h"

// A program step against the simulated chamber: its shutters as one state byte, and a ramp
// for each channel the step names, over the step's time.
class TestProgramChamber : public QObject
{
    Q_OBJECT
private slots:
    void stepCommandsChamber();
    void programFileRunAtStart();
};

void TestProgramChamber::stepCommandsChamber()
{
    StationFixture station(QStringLiteral("127.0.1.10"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(station.pollCycles(1));

    aLine *step = w->ProgLines[0];
    step->SetState(0, true);
    step->SetState(2, true);
    step->SetState(6, true);
    step->SetTempText(0, QStringLiteral("40"));
    step->SetTempText(7, QStringLiteral("45"));
    step->SetTempText(3, QStringLiteral("-5"));
    step->SetTime(30);
    w->ProgLines[1]->SetTime(0);

    QSignalSpy setPoints(&station.sim, SIGNAL(setPointChanged(int, double)));
    station.click(QStringLiteral("ProgRun"));
    w->ProgTimer->stop();
    Clock::advance(10);
    QMetaObject::invokeMethod(w, "APOneTick");
    QTRY_COMPARE(station.sim.shutterByte(), 0x45);
    QCOMPARE(w->DTimeEdits[0]->text(), QStringLiteral("0.5"));
    QCOMPARE(w->CellRunning,
             (QVector<bool>{true, false, false, false, false, false, false, true, false}));

    // The poll takes the ramps to the chamber: 25 to 40 and 25 to 45 in half a minute.
    QVERIFY(station.pollUntil([&] { return setPoints.count() == 2; }));
    QCOMPARE(setPoints[0], (QList<QVariant>{1, 40.0}));
    QCOMPARE(setPoints[1], (QList<QVariant>{8, 45.0}));
    QCOMPARE(station.sim.setPoint(4), 25.0);

    // The step ends after its time; the next, of time 0, ends the program.
    Clock::advance(30000);
    QMetaObject::invokeMethod(w, "APOneTick");
    QMetaObject::invokeMethod(w, "APOneTick");
    QVERIFY(!w->ProgRunning);
    QCOMPARE(w->ProgRun->text(), QStringLiteral("Run"));
}

void TestProgramChamber::programFileRunAtStart()
{
    StationFixture station(QStringLiteral("127.0.1.11"));
    QVERIFY(station.start());
    MBEMain *w = station.window.get();
    QVERIFY(!w->RunProgramFile(station.dir.filePath(QStringLiteral("missing.dat"))));
    QVERIFY(!w->ProgRunning);

    // Two steps that repeat for as long as the count allows: a program that loops.
    const QString file = station.dir.filePath(QStringLiteral("loop.dat"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        out.write("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0\t0\t5\tloop\t2147483647\n"
                  "1\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0\t5\tloop\t1\n");
    }
    QVERIFY(w->RunProgramFile(file));
    QVERIFY(w->ProgRunning);
    w->ProgTimer->stop();
    QSignalSpy frames(&station.sim, SIGNAL(shutterChanged(int)));
    for (int tick = 0; tick < 12; ++tick) {
        Clock::advance(2600);
        QMetaObject::invokeMethod(w, "APOneTick");
    }
    QTRY_COMPARE(frames.count(), 4);
    QCOMPARE(frames[0][0].toInt(), 0x01);
    QCOMPARE(frames[1][0].toInt(), 0x02);
    QCOMPARE(frames[2][0].toInt(), 0x01);
    QVERIFY(w->ProgRunning);
    QCOMPARE(w->DispTTime02->text(), QStringLiteral("21474836470.0"));
}

QTEST_MAIN(TestProgramChamber)
#include "tst_programchamber.moc"
