/*
 * Runs a whole station against a simulated controller and checks what each poll cycle leaves
 * behind: a line in the temperature record and a point in each chart series. Each test gets a
 * fresh station from init, and time moves through Clock, so the values at a given moment are known
 * exactly. The record has to be waited for before it is read, which recordLines does for the
 * tests.
 */
#include "bus/gpib.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "eventcounter.h"
#include "faultyfiles.h"
#include "stationfixture.h"

#include <QFile>
#include <QFileInfo>
#include <QRadioButton>

// The record file and the samples handed to the chart, once per full poll cycle.
class TestRecord : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void samplesAtKnownTimes_data();
    void samplesAtKnownTimes();
    void oneLinePerCycle();
    void existingFileGrows();
    void nothingWhileControllUnchecked();
    void lineThatDoesNotFitIsNotWritten();
    void recordStepRepaintsChart();

private:
    MBEMain *w() const { return station->window.get(); }
    QStringList recordLines() const;
    std::unique_ptr<StationFixture> station;
};

void TestRecord::init()
{
    station.reset(new StationFixture(QStringLiteral("127.0.1.5")));
    QVERIFY(station->start());
}

void TestRecord::cleanup()
{
    // QtTest calls this after a failed test too, so no station is left over when the next one is
    // made.
    station.reset();
}

QStringList TestRecord::recordLines() const
{
    // Without the wait the last line might not be in the file yet. A file that does not exist
    // gives an empty list.
    station->waitRecordWritten();
    QFile file(QStringLiteral("TemperatureRec.dat"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestRecord::samplesAtKnownTimes_data()
{
    QTest::addColumn<int>("msecs");
    QTest::addColumn<QString>("line");
    QTest::newRow("start") << 0 << "0\t500\t470\t440\t410\t380\t350\t320\t290\t260";
    QTest::newRow("half a minute")
        << 30000
        << "30\t550\t527.081\t496.677\t457.105\t407.934\t350.159\t286.191\t219.651\t154.986";
    QTest::newRow("fraction of a second") << 1500
                                          << "1.5\t503.921\t475.644\t447.678\t420.022"
                                             "\t392.675\t365.636\t338.903\t312.474\t286.349";
}

void TestRecord::samplesAtKnownTimes()
{
    QFETCH(int, msecs);
    QFETCH(QString, line);
    // The expected lines count from this start, so advancing by 1500 ms has to give 1.5 s.
    QCOMPARE(w()->StartMSecs, StationFixture::T0);
    Clock::advance(msecs);
    w()->WriteTMPRecord();
    QCOMPARE(recordLines(), QStringList{line});

    // The chart is checked against the same text as the file. Field 0 is the time, so channel ch
    // stands in field ch + 1, and six significant digits match the way the record writes its
    // values.
    const QStringList fields = line.split(QLatin1Char('\t'));
    TShowView *view = w()->Tshow->TSView;
    QCOMPARE(view->series.size(), 9);
    for (int ch = 0; ch < 9; ++ch) {
        QCOMPARE(view->series[ch].points.size(), 1);
        QCOMPARE(view->series[ch].points[0].x(), msecs / 1000.0);
        QCOMPARE(QString::number(view->series[ch].points[0].y(), 'g', 6), fields[ch + 1]);
    }
}

void TestRecord::oneLinePerCycle()
{
    QVERIFY(station->pollCycles(3));
    QCOMPARE(recordLines().size(), 3);
    QCOMPARE(w()->Tshow->TSView->series[8].points.size(), 3);
}

void TestRecord::existingFileGrows()
{
    {
        // The station is already running but has recorded nothing yet, so its first line must be
        // added to this file and not replace it.
        QFile file(QStringLiteral("TemperatureRec.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
        file.write("earlier run\n");
    }
    QVERIFY(station->pollCycles(2));
    const QStringList lines = recordLines();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("earlier run"));
}

void TestRecord::nothingWhileControllUnchecked()
{
    station->widget<QRadioButton>(QStringLiteral("TMPCtrlActive"))->setChecked(false);
    // 200 polls with 10 ms between them move the clock on by 2 s.
    for (int run = 0; run < 200; ++run) {
        station->pollOnce();
        Clock::advance(10);
    }
    QVERIFY(!QFile::exists(QStringLiteral("TemperatureRec.dat")));
    // The series themselves come with the first sample, so there are none here, not nine empty
    // ones.
    QCOMPARE(w()->Tshow->TSView->series.size(), 0);
}

void TestRecord::recordStepRepaintsChart()
{
    // A widget gets paint events only while it is visible, so the window has to be exposed with
    // the chart's tab in front.
    w()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w()));
    QCOMPARE(w()->tabWidget->currentWidget(), w()->tab_10);
    EventCounter chart(w()->Tshow->TSView, QEvent::Paint);
    // Each record step repaints the chart, with the next read that goes out, so the repaint
    // runs while the controller answers; the window's own first paints are over after the
    // first cycle at the latest.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        QVERIFY(station->pollCycles(1));
        QCOMPARE(w()->Tshow->TSView->series[0].points.size(), cycle);
        // Both counts are taken after the cycle has recorded its sample, so the paint and the read
        // that are waited for must come later.
        const int before = chart.count;
        const int sent = station->sim.received().size();
        QVERIFY(station->pollUntil([&] { return chart.count > before; }, 20));
        QVERIFY(station->sim.received().size() > sent);
    }
    // Without a read in a whole cycle (the adapter gone), the chart is still repainted once
    // that cycle ends.
    station->sim.stopListening();
    station->sim.closeClient();
    // The window learns of the lost connection through the event loop, so the test waits until it
    // has.
    QTRY_VERIFY(!w()->Gpib->canSend());
    QVERIFY(station->pollCycles(1));
    // Counted one cycle after the connection went, so that earlier paints are already included.
    const int before = chart.count;
    QVERIFY(station->pollCycles(1));
    QTRY_VERIFY(chart.count > before);
}

// A full disk takes a whole line or none: the file never ends in a torn line that the next one
// would be glued to.
void TestRecord::lineThatDoesNotFitIsNotWritten()
{
    w()->WriteTMPRecord();
    QVERIFY(station->waitRecordWritten());
    const qint64 before = QFileInfo(QStringLiteral("TemperatureRec.dat")).size();
    Clock::advance(30000);
    {
        // The next line takes 71 bytes and only 20 are left, so a plain write would stop partway
        // through it. The wait stays inside the block because the limit is lifted at its end, and
        // the write has to happen before that.
        FileSizeLimit limit(before + 20);
        w()->WriteTMPRecord();
        QVERIFY(station->waitRecordWritten());
    }
    QCOMPARE(QFileInfo(QStringLiteral("TemperatureRec.dat")).size(), before);
    // The chart gets its second point although the file did not get the line.
    QCOMPARE(w()->Tshow->TSView->series[0].points.size(), 2);

    // The next line is written at 30 + 1.5 s, and the one refused at 30 s is not made up for.
    Clock::advance(1500);
    w()->WriteTMPRecord();
    QCOMPARE(recordLines(),
             (QStringList{"0\t500\t470\t440\t410\t380\t350\t320\t290\t260",
                          "31.5\t549.849\t525.089\t491.829\t448.634\t395.607\t334.522"
                          "\t268.707\t202.689\t141.634"}));
}

// The station has real windows, so this needs a full application and not the one without a GUI.
QTEST_MAIN(TestRecord)
#include "tst_record.moc"
