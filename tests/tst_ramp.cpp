#include "stationfixture.h"

#include <QStatusBar>

// Cell ramps with the test clock against the simulated chamber: a minute of ramp is one jump
// of the clock and one poll cycle.
class TestRamp : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void risingRampSteps();
    void startChecks_data();
    void startChecks();
    void halfMinuteReachesTargetAtOnce();
    void fallingRampUnlimited();
    void flatRampResendsEveryMinute();
    void lateTurnsCatchUp();
    void targetEditedDuringRamp();
    void runStopOfChannelOutOfUse();

private:
    MBEMain *w() const { return station->window.get(); }
    // Sets the measured value of channel 0 in the chamber and lets the poll show it.
    bool showCurrent(double value);
    void startRamp(const QString &target, const QString &minutes);
    // Jumps the clock by a minute and polls until the chamber has seen n set points.
    bool minuteUntil(QSignalSpy &setPoints, int n);
    QList<double> values(const QSignalSpy &setPoints) const;

    std::unique_ptr<StationFixture> station;
};

void TestRamp::init()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.4")));
    QVERIFY(station->start());
    // The chamber holds its values still, so the ramps start where the tests put them.
    station->sim.setTimeConstant(1e12);
}

void TestRamp::cleanup()
{
    station.reset();
}

bool TestRamp::showCurrent(double value)
{
    station->sim.setValue(1, value);
    return station->pollUntil([&] {
        return w()->TMPCh == 0 && w()->TMPPhase == MBEMain::Request &&
               w()->CDegLabels[0]->text().toDouble() == value;
    });
}

void TestRamp::startRamp(const QString &target, const QString &minutes)
{
    w()->TDegEdits[0]->setText(target);
    w()->DTimeEdits[0]->setText(minutes);
    station->click(QStringLiteral("RunT01"));
}

bool TestRamp::minuteUntil(QSignalSpy &setPoints, int n)
{
    Clock::advance(60000);
    return station->pollUntil([&] { return setPoints.count() >= n; });
}

QList<double> TestRamp::values(const QSignalSpy &setPoints) const
{
    QList<double> v;
    for (const QList<QVariant> &args : setPoints)
        v << args[1].toDouble();
    return v;
}

void TestRamp::risingRampSteps()
{
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("400"), QStringLiteral("10"));
    QVERIFY(w()->CellRunning[0]);
    auto *run = station->widget<QAbstractButton>(QStringLiteral("RunT01"));
    QCOMPARE(run->text(), QStringLiteral("Stop"));
    QCOMPARE(run->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 15);"));

    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    for (int n = 2; n <= 10; ++n)
        QVERIFY(minuteUntil(setPoints, n));
    QCOMPARE(values(setPoints), (QList<double>{130, 160, 190, 220, 250, 280, 310, 340, 370, 400}));
    QVERIFY(!w()->CellRunning[0]);
    QCOMPARE(run->text(), QStringLiteral("Run"));
    QCOMPARE(w()->SDegLabels[0]->text(), QStringLiteral("400"));
    QCOMPARE(w()->ETimeLabels[0]->text().trimmed().left(1), QStringLiteral("9"));
    QCOMPARE(station->sim.setPoint(1), 400.0);

    // Nothing more goes out once the ramp has ended.
    Clock::advance(60000);
    QVERIFY(station->pollCycles(2));
    QCOMPARE(setPoints.count(), 10);
}

void TestRamp::startChecks_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("message");
    QTest::newRow("too fast") << "100"
                              << "700"
                              << "10"
                              << "The temperature rise up rate should be less than 50 deg-C per "
                                 "min for the cell [0:Be].";
    QTest::newRow("just at the limit") << "100"
                                       << "600"
                                       << "10"
                                       << "";
    QTest::newRow("empty duration") << "100"
                                    << "200"
                                    << ""
                                    << "Setting time [0] for the cell [0:Be] is not correct.";
    QTest::newRow("zero duration") << "100"
                                   << "200"
                                   << "0"
                                   << "Setting time [0] for the cell [0:Be] is not correct.";
    QTest::newRow("negative duration") << "100"
                                       << "200"
                                       << "-2.5"
                                       << "Setting time [-2.5] for the cell [0:Be] is not correct.";
    QTest::newRow("letters") << "100"
                             << "200"
                             << "ten"
                             << "Setting time [0] for the cell [0:Be] is not correct.";
    QTest::newRow("no reading starts from 0") << "----.-"
                                              << "600"
                                              << "10"
                                              << "The temperature rise up rate should be less "
                                                 "than 50 deg-C per min for the cell [0:Be].";
    QTest::newRow("half a minute") << "100"
                                   << "120"
                                   << "0.5"
                                   << "";
}

void TestRamp::startChecks()
{
    QFETCH(QString, current);
    QFETCH(QString, target);
    QFETCH(QString, minutes);
    QFETCH(QString, message);
    w()->CDegLabels[0]->setText(current);
    startRamp(target, minutes);
    QCOMPARE(w()->CellRunning[0], message.isEmpty());
    QCOMPARE(w()->statusbar->currentMessage(), message);
}

void TestRamp::halfMinuteReachesTargetAtOnce()
{
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("120"), QStringLiteral("0.5"));
    QCOMPARE(w()->RampRate[0], 40.0);
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    QCOMPARE(values(setPoints), QList<double>{120});
    QVERIFY(!w()->CellRunning[0]);
}

void TestRamp::fallingRampUnlimited()
{
    QVERIFY(showCurrent(700));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("100"), QStringLiteral("1.5"));
    QCOMPARE(w()->RampRate[0], -400.0);
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    QVERIFY(minuteUntil(setPoints, 2));
    QCOMPARE(values(setPoints), (QList<double>{300, 100}));
    QVERIFY(!w()->CellRunning[0]);
}

void TestRamp::flatRampResendsEveryMinute()
{
    QVERIFY(showCurrent(250));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("250"), QStringLiteral("5"));
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    QVERIFY(minuteUntil(setPoints, 2));
    QVERIFY(minuteUntil(setPoints, 3));
    QCOMPARE(values(setPoints), (QList<double>{250, 250, 250}));
    QVERIFY(w()->CellRunning[0]);
    station->click(QStringLiteral("RunT01"));
    QVERIFY(!w()->CellRunning[0]);
    Clock::advance(60000);
    QVERIFY(station->pollCycles(2));
    QCOMPARE(setPoints.count(), 3);
}

void TestRamp::lateTurnsCatchUp()
{
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("400"), QStringLiteral("10"));
    // The poll was held up for three and a half minutes: the missed steps follow one per
    // cycle, none skipped.
    Clock::advance(210000);
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(station->pollCycles(1));
        QCOMPARE(setPoints.count(), n);
    }
    QVERIFY(station->pollCycles(2));
    QCOMPARE(values(setPoints), (QList<double>{130, 160, 190, 220}));
}

void TestRamp::targetEditedDuringRamp()
{
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("400"), QStringLiteral("10"));
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    w()->TDegEdits[0]->setText(QStringLiteral("150"));
    QVERIFY(minuteUntil(setPoints, 2));
    QCOMPARE(values(setPoints), (QList<double>{130, 150}));
    QVERIFY(!w()->CellRunning[0]);
}

void TestRamp::runStopOfChannelOutOfUse()
{
    station->click(QStringLiteral("TCActive01"));
    w()->CDegLabels[0]->setText(QStringLiteral("100"));
    startRamp(QStringLiteral("200"), QStringLiteral("10"));
    QVERIFY(!w()->CellRunning[0]);
    QCOMPARE(w()->statusbar->currentMessage(), QString());

    // A ramp started while in use runs on when the channel is taken out of use, and its
    // button does nothing until the channel is back in use.
    station->click(QStringLiteral("TCActive01"));
    startRamp(QStringLiteral("200"), QStringLiteral("10"));
    QVERIFY(w()->CellRunning[0]);
    station->click(QStringLiteral("TCActive01"));
    station->click(QStringLiteral("RunT01"));
    QVERIFY(w()->CellRunning[0]);
    station->click(QStringLiteral("TCActive01"));
    station->click(QStringLiteral("RunT01"));
    QVERIFY(!w()->CellRunning[0]);
}

QTEST_MAIN(TestRamp)
#include "tst_ramp.moc"
