/*
 * Works the target, duration and Run controls of the station window and checks which set points
 * the simulated chamber gets and what the window shows. init() makes a new station for each test;
 * a ramp test then usually fixes the measured value with showCurrent(), sets a spy on the chamber,
 * calls startRamp() and moves the clock on between polls. The tests of limits write a settings
 * file in the test's own folder and reopen the window over it before they start a ramp. Channels
 * count from 0 in the window and from 1 in the chamber.
 */
#include "stationfixture.h"

#include "app/looks.h"
#include "core/stationsettings.h"

#include <QSettings>
#include <QStatusBar>

#include <limits>

using namespace StationWire;

// Cell ramps with the test clock against the simulated chamber: a minute of ramp is one jump
// of the clock and one poll cycle.
class TestRamp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void risingRampSteps();
    void elapsedTimeText_data();
    void elapsedTimeText();
    void startChecks_data();
    void startChecks();
    void halfMinuteReachesTargetAtOnce();
    void fallingRampUnlimited();
    void flatRampResendsEveryMinute();
    void lateTurnsCatchUp();
    void targetEditedDuringRamp();
    void runStopOfChannelOutOfUse();
    void unknownStartRefused_data();
    void unknownStartRefused();
    void nonFiniteTexts_data();
    void nonFiniteTexts();
    void nonFiniteSetPointNotSent();
    void setPointLimits_data();
    void setPointLimits();
    void targetEditedBeyondLimit();
    void unreadableLimitRefusesRises_data();
    void unreadableLimitRefusesRises();
    void unreadableLimitStopsEditedRise();

private:
    // Asked of the station at each use, because init() makes a new station and the open helpers
    // reopen its window: a pointer kept across either could be stale.
    MBEMain *w() const { return station->window.get(); }
    // Sets the measured value of channel 0 in the chamber and lets the poll show it.
    bool showCurrent(double value);
    void startRamp(const QString &target, const QString &minutes);
    // Jumps the clock by a minute and polls until the chamber has seen n set points.
    bool minuteUntil(QSignalSpy &setPoints, int n);
    QList<double> values(const QSignalSpy &setPoints) const;
    // Reopens the window with the limits of channel 1 (Be) from the test's settings file.
    bool openWithLimits(const QString &maxSetPoint, const QString &maxRate);
    // Reopens the window over a settings file of exactly these bytes.
    bool openWithFile(const QByteArray &file);
    void verifyStopped(const QString &message);

    // Lives as long as the test object, so a settings file written by one test is still there for
    // the next. A test that relies on limits has to write its own.
    QTemporaryDir config;
    std::unique_ptr<StationFixture> station;
};

void TestRamp::initTestCase()
{
    // The settings file is the test's own, never the user's.
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // In its test mode QStandardPaths takes a folder of its own under the home directory and
    // ignores XDG_CONFIG_HOME, so the mode has to be off for the line above to count.
    QStandardPaths::setTestModeEnabled(false);
    // When this fails QtTest runs none of the tests, so no test can write its limits to a file
    // elsewhere.
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestRamp::init()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.4")));
    QVERIFY(station->start());
    // The chamber holds its values still, so the ramps start where the tests put them.
    station->sim.setTimeConstant(1e12);
}

void TestRamp::cleanup()
{
    // reset() in init() builds the new fixture before it deletes an old one. Dropping the station
    // here, which QtTest does after a failed test too, keeps two of them from existing at once on
    // the same address.
    station.reset();
}

bool TestRamp::showCurrent(double value)
{
    station->sim.setValue(1, value);
    // Waits for the new value and also for the poll to stand before its request to channel 0.
    // Tests that count set points per cycle rely on this starting point. The label's text must
    // read back as exactly the given value, so the tests use whole degrees.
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
    // n is the total since the spy was made, not the number of new set points. The clock jumps
    // once only, so a ramp that has one step due each minute can add just one.
    Clock::advance(60000);
    return station->pollUntil([&] { return setPoints.count() >= n; });
}

QList<double> TestRamp::values(const QSignalSpy &setPoints) const
{
    QList<double> v;
    // The first argument of the signal is the chamber's unit number, the second the set point.
    for (const QList<QVariant> &args : setPoints)
        v << args[1].toDouble();
    return v;
}

void TestRamp::risingRampSteps()
{
    QVERIFY(showCurrent(100));
    // Made only after the measured value is in place, so that the counts below start with the
    // ramp.
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("400"), QStringLiteral("10"));
    QVERIFY(w()->CellRunning[0]);
    auto *run = station->widget<QAbstractButton>(QStringLiteral("RunT01"));
    QCOMPARE(run->text(), QStringLiteral("Stop"));
    QCOMPARE(run->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 15);"));

    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    // The first step goes out without any jump of the clock, so ten steps take nine jumps. With
    // (400 - 100) / 10 = 30 deg C a step they run from 130 to 400, and the elapsed time ends at 9
    // minutes, not 10.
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

void TestRamp::elapsedTimeText_data()
{
    // The text is msecs / 60000 with two decimals, padded on the left to seven characters: 3723000
    // ms gives 62.05 with two blanks before it. The last row needs eight characters and is shown
    // whole, not cut.
    QTest::addColumn<int>("msecs");
    QTest::addColumn<QString>("text");
    QTest::newRow("at start") << 0 << "   0.00";
    QTest::newRow("half a minute") << 30000 << "   0.50";
    QTest::newRow("a minute and a half") << 90000 << "   1.50";
    QTest::newRow("rounded to hundredths") << 599400 << "   9.99";
    QTest::newRow("an hour and more") << 3723000 << "  62.05";
    QTest::newRow("hundreds") << 6000000 << " 100.00";
    QTest::newRow("fills the field") << 60000000 << "1000.00";
    QTest::newRow("longer than the field") << 600000000 << "10000.00";
}

// The elapsed minutes of a running ramp, as the label shows them.
void TestRamp::elapsedTimeText()
{
    QFETCH(int, msecs);
    QFETCH(QString, text);
    QVERIFY(showCurrent(100));
    // 20000 minutes is longer than the largest row, 600000000 ms or 10000 minutes, so the time
    // shown is always within the ramp's duration.
    startRamp(QStringLiteral("400"), QStringLiteral("20000"));
    QVERIFY(w()->CellRunning[0]);
    Clock::advance(msecs);
    // Called directly, with no poll between the jump and the check, so the label depends on the
    // clock alone and no ramp step comes in between.
    w()->ShowElapsed();
    QCOMPARE(w()->ETimeLabels[0]->text(), text);
}

void TestRamp::startChecks_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("message");
    // (700 - 100) / 10 is 60 deg C a minute, above the limit of 50. The next row comes to exactly
    // 50 and is let through.
    QTest::newRow("too fast") << 100.0 << "700"
                              << "10"
                              << "The temperature rise up rate should be less than 50 deg-C per "
                                 "min for the cell [0:Be].";
    QTest::newRow("just at the limit") << 100.0 << "600"
                                       << "10"
                                       << "";
    // A text that is empty or not a number reads as 0, which is why the message names [0] here and
    // for the letters. The negative row keeps its own number in the message.
    QTest::newRow("empty duration") << 100.0 << "200"
                                    << ""
                                    << "Setting time [0] for the cell [0:Be] is not correct.";
    QTest::newRow("zero duration") << 100.0 << "200"
                                   << "0"
                                   << "Setting time [0] for the cell [0:Be] is not correct.";
    QTest::newRow("negative duration") << 100.0 << "200"
                                       << "-2.5"
                                       << "Setting time [-2.5] for the cell [0:Be] is not correct.";
    QTest::newRow("letters") << 100.0 << "200"
                             << "ten"
                             << "Setting time [0] for the cell [0:Be] is not correct.";
    QTest::newRow("half a minute") << 100.0 << "120"
                                   << "0.5"
                                   << "";
}

void TestRamp::startChecks()
{
    QFETCH(double, current);
    QFETCH(QString, target);
    QFETCH(QString, minutes);
    QFETCH(QString, message);
    QVERIFY(showCurrent(current));
    startRamp(target, minutes);
    // An empty message in the row stands for a ramp that starts, so this one column gives both the
    // expected state and the expected text.
    QCOMPARE(w()->CellRunning[0], message.isEmpty());
    QCOMPARE(w()->statusbar->currentMessage(), message);
}

void TestRamp::halfMinuteReachesTargetAtOnce()
{
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("120"), QStringLiteral("0.5"));
    // (120 - 100) / 0.5 is 40 deg C a minute. A full first step would lead to 140, but it is held
    // at the target, so the single set point of 120 also ends the ramp.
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
    // (100 - 700) / 1.5 is -400 a minute, far steeper than the 50 allowed for a rise, and it still
    // starts. The first step gives 300; the second would give -100 and is held at the target of
    // 100.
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
    // With start and target equal the rate is 0. Such a ramp does not end by being at its target:
    // it is still running after three set points and is ended here by its button.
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
    // Steps are due at 0, 1, 2 and 3 minutes, four in all, and each cycle may send one only. The
    // two cycles after the loop show that the remaining half minute brings no fifth step.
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
    // The target is read again at every step while the rate stays at 30: the next step would be
    // 160, is held at the new target of 150 and so ends the ramp.
    w()->TDegEdits[0]->setText(QStringLiteral("150"));
    QVERIFY(minuteUntil(setPoints, 2));
    QCOMPARE(values(setPoints), (QList<double>{130, 150}));
    QVERIFY(!w()->CellRunning[0]);
}

void TestRamp::runStopOfChannelOutOfUse()
{
    QVERIFY(showCurrent(100));
    station->click(QStringLiteral("TCActive01"));
    startRamp(QStringLiteral("200"), QStringLiteral("10"));
    QVERIFY(!w()->CellRunning[0]);
    // Out of use, the button is ignored without a message. That differs from a refused start,
    // which names its reason in the status bar.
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

void TestRamp::verifyStopped(const QString &message)
{
    // A failed check in this helper leaves only the helper. The test that called it is marked as
    // failed but runs on.
    QVERIFY(!w()->CellRunning[0]);
    QCOMPARE(w()->statusbar->currentMessage(), message);
    auto *run = station->widget<QAbstractButton>(QStringLiteral("RunT01"));
    QCOMPARE(run->text(), QStringLiteral("Run"));
    QCOMPARE(run->styleSheet(), Looks::OffStyle);
}

void TestRamp::unknownStartRefused_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("not read yet") << "none";
    QTest::newRow("time-out") << "silent";
    QTest::newRow("error reply") << "error";
    QTest::newRow("value not a number") << "overflow";
    QTest::newRow("out of use") << "out of use";
}

// A cell at 200 deg C whose label does not hold a reading of its controller: no ramp may start
// from what the label shows.
void TestRamp::unknownStartRefused()
{
    QFETCH(QString, fault);
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    // Without this call the label of the "none" row has not been given a reading by the test,
    // while the other rows lose a reading they once had.
    if (fault != QLatin1String("none"))
        QVERIFY(showCurrent(200));
    if (fault == QLatin1String("silent") || fault == QLatin1String("overflow")) {
        // The overflow row silences the unit as well, so that the unit's own answer cannot get in
        // before the one sent by hand below.
        station->sim.setSilentUnit(1, true);
        station->silence = true;
    }
    if (fault == QLatin1String("error"))
        station->sim.setErrorUnit(1, true);
    if (fault == QLatin1String("out of use"))
        station->click(QStringLiteral("TCActive01"));
    if (fault == QLatin1String("overflow")) {
        // The unit answers its read with a value field that overflows a double.
        QVERIFY(station->pollUntil([&] { return w()->TMPPhase == MBEMain::Await; }));
        // The literal is in two parts because \x takes in every hex digit that follows, and all of
        // 011e99999 would count as such.
        QVERIFY(station->sim.sendRaw(QByteArray("\x02"
                                                "011e99999\x03\r\n")));
        station->waitForReply(3000);
        QCOMPARE(int(w()->TMPPhase), int(MBEMain::Show));
        QVERIFY(station->pollUntil([&] { return w()->TMPPhase == MBEMain::Ramp; }));
        // Here the label shows a plain 0 and not the dashes of the other faults. A start that
        // trusted the label's number would ramp from 0, so the refusal has to rest on something
        // other than the text.
        QCOMPARE(w()->CDegLabels[0]->text(), QStringLiteral("0"));
    } else if (fault != QLatin1String("none")) {
        QVERIFY(station->pollUntil(
            [&] { return w()->CDegLabels[0]->text() == QLatin1String("----.-"); }));
    }
    // Back in use, but not yet read again. Without this click the button would be ignored silently
    // and the expected message would not appear.
    if (fault == QLatin1String("out of use"))
        station->click(QStringLiteral("TCActive01"));

    startRamp(QStringLiteral("210"), QStringLiteral("1"));
    verifyStopped(QStringLiteral(
        "The current temperature of the cell [0:Be] is not known; the ramp can not start."));
    Clock::advance(60000);
    station->silence = true;
    QVERIFY(station->pollCycles(1));
    QCOMPARE(setPoints.count(), 0);
}

void TestRamp::nonFiniteTexts_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("message");
    // Set points sent in the first two minutes, and their bytes as the chamber gets them.
    QTest::addColumn<QList<double>>("sent");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray down = QByteArray::fromHex("043031025331303039302e3003710a"
                                                "043031025331303038302e3003700a");
    // These durations read as 0 and are refused like an empty one, so nothing is sent and the
    // message names [0] whatever was typed.
    const QString badTime = QStringLiteral("Setting time [0] for the cell [0:Be] is not correct.");
    // A target that is not a number reads as 0: the cell ramps down, 10 deg C a minute.
    QTest::newRow("target nan") << "nan"
                                << "10" << QString() << QList<double>{90, 80} << down;
    QTest::newRow("target inf") << "inf"
                                << "10" << QString() << QList<double>{90, 80} << down;
    QTest::newRow("target -inf") << "-inf"
                                 << "10" << QString() << QList<double>{90, 80} << down;
    QTest::newRow("target overflow") << "1e99999"
                                     << "10" << QString() << QList<double>{90, 80} << down;
    QTest::newRow("duration inf") << "150"
                                  << "inf" << badTime << QList<double>{} << QByteArray();
    QTest::newRow("duration nan") << "150"
                                  << "nan" << badTime << QList<double>{} << QByteArray();
    QTest::newRow("duration overflow") << "150"
                                       << "1e99999" << badTime << QList<double>{} << QByteArray();
}

void TestRamp::nonFiniteTexts()
{
    QFETCH(QString, target);
    QFETCH(QString, minutes);
    QFETCH(QString, message);
    QFETCH(QList<double>, sent);
    QFETCH(QByteArray, bytes);
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    // Drops the traffic of showCurrent(), so that the comparison of bytes at the end covers the
    // ramp alone.
    station->sim.clearReceived();
    startRamp(target, minutes);
    QCOMPARE(w()->statusbar->currentMessage(), message);
    QCOMPARE(w()->CellRunning[0], message.isEmpty());
    QVERIFY(station->pollCycles(1));
    Clock::advance(60000);
    QVERIFY(station->pollCycles(1));
    QCOMPARE(values(setPoints), sent);
    // Besides the reads, the chamber got exactly these set-point commands.
    QByteArray commands = station->sim.received();
    // Takes out the poll's own traffic, the prefix and the read commands of channels 1 to 9. What
    // is left must be the set-point commands, byte for byte and in order.
    commands.replace(PollPrefix, QByteArray());
    for (int ch = 1; ch <= 9; ++ch)
        commands.replace(readCommand(ch), QByteArray());
    QCOMPARE(commands, bytes);
}

// Whatever asks for it, a set point that is not a finite number never goes out.
void TestRamp::nonFiniteSetPointNotSent()
{
    QVERIFY(station->pollCycles(1));
    station->sim.clearReceived();
    QVERIFY(!w()->SetTMP(0, std::numeric_limits<double>::quiet_NaN()));
    QVERIFY(!w()->SetTMP(0, -std::numeric_limits<double>::infinity()));
    // A read asked for straight after the two refusals still goes out, and it is all the chamber
    // gets apart from the prefix: the refused calls left no bytes behind.
    QVERIFY(w()->RequestTMP(0));
    QVERIFY(station->receivedEndsWith(readCommand(1)));
    QByteArray sent = station->sim.received();
    sent.replace(PollPrefix, QByteArray());
    QCOMPARE(sent, readCommand(1));
}

bool TestRamp::openWithLimits(const QString &maxSetPoint, const QString &maxRate)
{
    {
        // The inner block matters: QSettings writes its changes at the latest when it is
        // destroyed, and the file must be complete before fromArguments() reads it. clear()
        // removes the keys left by an earlier row or test.
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.clear();
        file.setValue(QStringLiteral("channel1/maxSetPoint"), maxSetPoint);
        file.setValue(QStringLiteral("channel1/maxRate"), maxRate);
    }
    station->baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    if (!station->open())
        return false;
    station->sim.setTimeConstant(1e12);
    return true;
}

void TestRamp::setPointLimits_data()
{
    QTest::addColumn<double>("current");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<QString>("message");
    const QString above =
        QStringLiteral("The target temperature should not exceed 450 deg-C for the cell [0:Be].");
    QTest::newRow("below the limit") << 100.0 << "400"
                                     << "20" << QString();
    QTest::newRow("at the limit") << 100.0 << "450"
                                  << "20" << QString();
    // (450.1 - 100) / 20 is about 17.5 deg C a minute and the typo row comes to 22, both under the
    // rate limit of 30, so only the limit on the target can refuse them.
    QTest::newRow("above the limit") << 100.0 << "450.1"
                                     << "20" << above;
    QTest::newRow("typo") << 100.0 << "4500"
                          << "200" << above;
    // The limit applies to the target whatever the direction: falling from 600 to 500 is refused,
    // as 500 is above 450, while the next row may fall from 600 to 300.
    QTest::newRow("falling to above the limit") << 600.0 << "500"
                                                << "10" << above;
    QTest::newRow("falling from above the limit") << 600.0 << "300"
                                                  << "10" << QString();
    QTest::newRow("faster than the channel's rate")
        << 100.0 << "400"
        << "5"
        << "The temperature rise up rate should be less than 30 deg-C per min for the cell "
           "[0:Be].";
}

void TestRamp::setPointLimits()
{
    QFETCH(double, current);
    QFETCH(QString, target);
    QFETCH(QString, minutes);
    QFETCH(QString, message);
    QVERIFY(openWithLimits(QStringLiteral("450"), QStringLiteral("30")));
    QVERIFY(showCurrent(current));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(target, minutes);
    if (!message.isEmpty()) {
        verifyStopped(message);
        QVERIFY(station->pollCycles(1));
        QCOMPARE(setPoints.count(), 0);
        return;
    }
    QVERIFY(w()->CellRunning[0]);
    QCOMPARE(w()->statusbar->currentMessage(), QString());
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
}

void TestRamp::targetEditedBeyondLimit()
{
    QVERIFY(openWithLimits(QStringLiteral("450"), QStringLiteral("50")));
    QVERIFY(showCurrent(100));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("400"), QStringLiteral("10"));
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    // A typo during the ramp: the next step is not sent, the ramp stops where it is.
    w()->TDegEdits[0]->setText(QStringLiteral("4000"));
    // The next step would be 160, well below 450. The ramp stops all the same, because the target
    // itself is checked again before each step, and the chamber stays at 130.
    Clock::advance(60000);
    QVERIFY(station->pollUntil([&] { return !w()->CellRunning[0]; }));
    verifyStopped(
        QStringLiteral("The target temperature should not exceed 450 deg-C for the cell [0:Be]."));
    QVERIFY(station->pollCycles(2));
    QCOMPARE(values(setPoints), QList<double>{130});
    QCOMPARE(station->sim.setPoint(1), 130.0);
}

bool TestRamp::openWithFile(const QByteArray &file)
{
    // QFile does not create missing folders, and on a fresh run the settings folder may not exist
    // yet.
    if (!QDir().mkpath(QFileInfo(StationSettings::settingsFile()).path()))
        return false;
    {
        // Written as raw bytes because QSettings would put quotes around a text with a comma. The
        // tests need the line as a person might type it, where an unquoted comma makes QSettings
        // read a list. The block closes the file before it is read.
        QFile out(StationSettings::settingsFile());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
            return false;
    }
    station->baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    if (!station->open())
        return false;
    station->sim.setTimeConstant(1e12);
    return true;
}

// A limit of Ga that is set but cannot be read as written: no rise of Ga, named with the
// setting's text at start and at each refusal; it can still be brought down.
void TestRamp::unreadableLimitRefusesRises_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // The refusal of a rise to 1300; empty when the text is a limit of 1200.
    QTest::addColumn<bool>("unreadable");
    // The empty text counts as unreadable too: a key that is present without a value is not the
    // same as no limit.
    for (const char *text : {"1,200", "1200C", "1 200", "nan", "text", ""})
        QTest::addRow("maxSetPoint=%s", text) << "maxSetPoint" << text << true;
    // 0 is a number, yet as a rate it would allow no rise, and it is refused with the same message
    // as a text that cannot be read.
    for (const char *text : {"fast", "1,5", "0"})
        QTest::addRow("maxRate=%s", text) << "maxRate" << text << true;
    QTest::newRow("full-width digits are a number")
        << "maxSetPoint" << QString::fromUtf8("１２００") << false;
}

void TestRamp::unreadableLimitRefusesRises()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, unreadable);
    QVERIFY(openWithFile("[channel2]\n" + key.toUtf8() + '=' + text.toUtf8() + '\n'));
    const QString refused =
        unreadable ? QStringLiteral("The setting channel2/%1 is \"%2\", not a usable limit: the "
                                    "cell [1:Ga] can not be ramped up.")
                         .arg(key, text)
                   : QStringLiteral("The target temperature should not exceed 1200 deg-C for the "
                                    "cell [1:Ga].");
    if (unreadable)
        QCOMPARE(w()->statusbar->currentMessage(), refused);
    QVector<RecordEvent> events;
    QObject listening;
    hearEvents(w()->model(), &listening, &events, RecordEvent::Kind::RampRefused);
    station->sim.setValue(2, 600);
    QVERIFY(station->pollUntil([&] { return w()->CDegLabels[1]->text() == QLatin1String("600"); }));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));

    // 7 deg C a minute up to 1300: refused.
    w()->TDegEdits[1]->setText(QStringLiteral("1300"));
    w()->DTimeEdits[1]->setText(QStringLiteral("100"));
    station->click(QStringLiteral("RunT02"));
    QVERIFY(!w()->CellRunning[1]);
    QCOMPARE(w()->statusbar->currentMessage(), refused);
    // One click gives one event. Its channel counts from 0 like the window's, so 1 is the cell
    // that the chamber knows as unit 2.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events[0].channel, 1);
    QCOMPARE(events[0].detail, refused);

    // Down to 300 in 10 minutes: runs.
    w()->TDegEdits[1]->setText(QStringLiteral("300"));
    w()->DTimeEdits[1]->setText(QStringLiteral("10"));
    station->click(QStringLiteral("RunT02"));
    QVERIFY(w()->CellRunning[1]);
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    // (300 - 600) / 10 is -30 a minute, so the first set point is 570.
    QCOMPARE(setPoints[0], (QList<QVariant>{2, 570.0}));
}

// A falling ramp on such a channel whose target is edited above its last set point stops
// rather than rise.
void TestRamp::unreadableLimitStopsEditedRise()
{
    QVERIFY(openWithFile("[channel1]\nmaxSetPoint=1,200\n"));
    QVERIFY(showCurrent(600));
    QSignalSpy setPoints(&station->sim, SIGNAL(setPointChanged(int, double)));
    startRamp(QStringLiteral("300"), QStringLiteral("10"));
    QVERIFY(station->pollUntil([&] { return setPoints.count() == 1; }));
    // 900 is above the 570 last sent, so going on would turn the falling ramp into a rise, which
    // this channel's limit text forbids. Only the 570 may have gone out by the end.
    w()->TDegEdits[0]->setText(QStringLiteral("900"));
    Clock::advance(60000);
    QVERIFY(station->pollUntil([&] { return !w()->CellRunning[0]; }));
    verifyStopped(QStringLiteral("The setting channel1/maxSetPoint is \"1,200\", not a usable "
                                 "limit: the cell [0:Be] can not be ramped up."));
    QVERIFY(station->pollCycles(2));
    QCOMPARE(values(setPoints), QList<double>{570});
}

// The window is made of widgets, so the tests need the application object and event handling that
// this macro sets up.
QTEST_MAIN(TestRamp)
#include "tst_ramp.moc"
