/*
 * Drives the comparison window through a running main window: run folders are laid out in a
 * temporary log folder, the main window is started on them, and open() loads a program and clicks
 * the compare button. The tests then read the list, the picture and the message, finding the
 * widgets by object name. The main window and the run folders are shared by the tests, so a
 * comparison window may still hold what an earlier test left in it. Results arrive through the
 * event loop after the click, hence the waiting checks.
 */
#include "app/mbemain.h"
#include "app/runcomparisonwindow.h"

#include "runfolders.h"

#include <QtTest>

#include <QLabel>
#include <QListWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

using RunFolders::put;

// The comparison of a program's earlier runs, opened with "Compare runs" right of the tabs:
// the runs listed are those of the loaded program's name that kept their readings, and the
// picture holds the runs ticked.
class TestRunComparisonWindow : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase() before the other slots and cleanupTestCase() after them;
    // ticking() runs once for each row that ticking_data() adds.
    void initTestCase();
    void listsTheProgramsRuns();
    void ticking_data();
    void ticking();
    void programWithoutRuns();
    void readsOffTheGuiThread();
    void cleanupTestCase();

private:
    // Null when a step on the way fails, so callers check the result first. Inside this class the
    // name hides the POSIX open(), which therefore has to be written ::open().
    RunComparisonWindow *open(const QString &program);
    QString run(const QString &name) const { return runs + QLatin1Char('/') + name; }
    // The texts of the ticked rows from top to bottom, not their folders. The list is used
    // unchecked, so the window must already have it.
    static QStringList ticked(const RunComparisonWindow *window);

    QTemporaryDir dir;
    QString runs;
    QTcpServer adapter;
    // Null until initTestCase() has made it; owned by this class and deleted in cleanupTestCase().
    MBEMain *window = nullptr;
};

void TestRunComparisonWindow::initTestCase()
{
    // Port 0 lets the system pick a free one, which is then read back for the settings. Nothing
    // here answers a connection; the socket merely listens.
    QVERIFY(adapter.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    StationSettings settings;
    settings.adapterHost = QStringLiteral("127.0.0.1");
    settings.adapterPort = adapter.serverPort();
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    settings.logFolder = dir.filePath(QStringLiteral("logs"));
    runs = dir.filePath(QStringLiteral("logs/runs"));
    const QByteArray program = "60\t0\t900\n";
    // The last folder also gets a growth.dat, yet belongs to another program: runs are told apart
    // by the folder's name, not by the program copy inside.
    const QList<QPair<QString, double>> kept{{"2026-12-16T080000-growth", 1.0},
                                             {"2026-12-17T093000-growth", 1.2},
                                             {"2026-12-18T190304-growth", 1.5},
                                             {"2026-12-18T190304-growth-2", 1.6},
                                             {"2026-12-17T093000-other", 1.1}};
    for (const auto &k : kept) {
        put(run(k.first + QStringLiteral("/growth.dat")), program);
        put(run(k.first + QStringLiteral("/readings.csv")), RunFolders::gaReadings(k.second));
    }
    // A run from before the folders kept their readings, and one whose readings are not a
    // readings file.
    put(run(QStringLiteral("2026-12-15T080000-growth/growth.dat")), program);
    // This run has a readings.csv, so it is listed, as the last row; that it can't be read shows
    // only once it is ticked. The run of the 15th has no such file and is left out.
    put(run(QStringLiteral("2026-12-14T080000-growth/growth.dat")), program);
    put(run(QStringLiteral("2026-12-14T080000-growth/readings.csv")), "not,a,header\n1,2,3\n");

    window = new MBEMain(settings);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestRunComparisonWindow::cleanupTestCase()
{
    // Deleted while the temporary folder and the listening socket, both members, still exist.
    delete window;
}

RunComparisonWindow *TestRunComparisonWindow::open(const QString &program)
{
    const QString file = dir.filePath(program);
    // Saved first, so that there is a file to load. The result of invokeMethod() tells whether the
    // slot could be called, not whether the program was saved or loaded.
    QMetaObject::invokeMethod(window, "APSaveProg", Q_ARG(QString, file));
    if (!QMetaObject::invokeMethod(window, "APLoadProg", Q_ARG(QString, file)))
        return nullptr;
    auto *button = window->findChild<QToolButton *>(QStringLiteral("ProgCompare"));
    if (!button)
        return nullptr;
    auto *compare = window->findChild<RunComparisonWindow *>(QStringLiteral("RunComparisonWindow"));
    // A window left from an earlier call is spied on before the click, so a signal sent during the
    // click counts too. A new window can be spied on only after the click that makes it, which
    // relies on its list coming later.
    std::unique_ptr<QSignalSpy> listed;
    if (compare)
        listed = std::make_unique<QSignalSpy>(compare, &RunComparisonWindow::runsListed);
    button->click();
    compare = window->findChild<RunComparisonWindow *>(QStringLiteral("RunComparisonWindow"));
    if (!compare || !compare->isVisible())
        return nullptr;
    if (!listed)
        listed = std::make_unique<QSignalSpy>(compare, &RunComparisonWindow::runsListed);
    // wait() sees only signals sent from now on, so the count is checked as well for one that came
    // during the click.
    return listed->wait(10000) || listed->count() > 0 ? compare : nullptr;
}

QStringList TestRunComparisonWindow::ticked(const RunComparisonWindow *window)
{
    auto *list = window->findChild<QListWidget *>(QStringLiteral("CompareRuns"));
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

void TestRunComparisonWindow::listsTheProgramsRuns()
{
    RunComparisonWindow *compare = open(QStringLiteral("growth.dat"));
    QVERIFY(compare);
    QCOMPARE(compare->windowTitle(), QStringLiteral("Earlier runs of growth"));
    // Newest first, and within one second the run numbered -2 comes before the one without a
    // number.
    QCOMPARE(compare->runs(),
             (QStringList{run("2026-12-18T190304-growth-2"), run("2026-12-18T190304-growth"),
                          run("2026-12-17T093000-growth"), run("2026-12-16T080000-growth"),
                          run("2026-12-14T080000-growth")}));
    auto *list = compare->findChild<QListWidget *>(QStringLiteral("CompareRuns"));
    // Made from the folder's name: T190304 becomes 19:03:04 and the ending -2 becomes (2).
    QCOMPARE(list->item(0)->text(), QStringLiteral("2026-12-18 19:03:04 (2)"));
    QCOMPARE(list->item(3)->text(), QStringLiteral("2026-12-16 08:00:00"));
    // The two newest are compared at once, the newest first.
    QCOMPARE(ticked(compare), (QStringList{"2026-12-18 19:03:04 (2)", "2026-12-18 19:03:04"}));
    QTRY_COMPARE(compare->compared(),
                 (QStringList{run("2026-12-18T190304-growth-2"), run("2026-12-18T190304-growth")}));
    const auto *picture = compare->findChild<QLabel *>(QStringLiteral("ComparePicture"));
    // The picture is in device pixels: at a ratio of 2, a label of 600 x 400 needs one of 1200 x
    // 800.
    QTRY_COMPARE(compare->picture().size(), picture->size() * compare->devicePixelRatioF());
    QCOMPARE(picture->pixmap(Qt::ReturnByValue).size(), compare->picture().size());
    QCOMPARE(compare->findChild<QLabel *>(QStringLiteral("CompareMessage"))->text(), QString());
}

void TestRunComparisonWindow::ticking_data()
{
    // Rows count from the newest run: 0 and 1 are the two of the 18th, 2 the 17th, 3 the 16th and
    // 4 the unreadable one.
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<QStringList>("compared");
    QTest::addColumn<QString>("message");
    const QString tickTwo = QStringLiteral("Tick two runs or more to compare them.");
    QTest::newRow("three runs") << QList<int>{0, 2, 3}
                                << QStringList{"2026-12-18T190304-growth-2",
                                               "2026-12-17T093000-growth",
                                               "2026-12-16T080000-growth"}
                                << QString();
    QTest::newRow("one run") << QList<int>{2} << QStringList() << tickTwo;
    QTest::newRow("none") << QList<int>() << QStringList() << tickTwo;
    QTest::newRow("an unreadable run beside two")
        << QList<int>{1, 3, 4}
        << QStringList{"2026-12-18T190304-growth", "2026-12-16T080000-growth"}
        << QStringLiteral("readings.csv: not a readings file");
    // With row 4 dropped a single run is left, too few to compare, so the message gives both
    // reasons, the unreadable file first.
    QTest::newRow("an unreadable run beside one")
        << QList<int>{3, 4} << QStringList() << QStringLiteral("not a readings file\n") + tickTwo;
}

void TestRunComparisonWindow::ticking()
{
    QFETCH(QList<int>, rows);
    QFETCH(QStringList, compared);
    QFETCH(QString, message);
    RunComparisonWindow *compare = open(QStringLiteral("growth.dat"));
    QVERIFY(compare);
    auto *list = compare->findChild<QListWidget *>(QStringLiteral("CompareRuns"));
    QTRY_VERIFY(!compare->compared().isEmpty());
    // Each change can start a comparison of its own. From rows 0 and 1 ticked to 0, 2 and 3, the
    // ticks pass through {0} and {0, 2}, so the check below waits for the final set.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(rows.contains(i) ? Qt::Checked : Qt::Unchecked);
    QStringList expected;
    for (const QString &name : compared)
        expected << run(name);
    QTRY_COMPARE(compare->compared(), expected);
    auto *label = compare->findChild<QLabel *>(QStringLiteral("CompareMessage"));
    // Only the end is compared, as the rows leave out what the message says before it.
    QTRY_VERIFY2(label->text().endsWith(message), qPrintable(label->text()));
    QCOMPARE(compare->picture().isNull(), compared.isEmpty());
}

void TestRunComparisonWindow::programWithoutRuns()
{
    RunComparisonWindow *compare = open(QStringLiteral("fresh.dat"));
    QVERIFY(compare);
    QCOMPARE(compare->windowTitle(), QStringLiteral("Earlier runs of fresh"));
    QCOMPARE(compare->runs(), QStringList());
    QTRY_COMPARE(compare->findChild<QLabel *>(QStringLiteral("CompareMessage"))->text(),
                 QStringLiteral("No run of this program has kept its readings yet."));
    QVERIFY(compare->picture().isNull());
}

// A run's readings on a disk that answers late: the window says it is reading, and the
// window's events go on meanwhile.
void TestRunComparisonWindow::readsOffTheGuiThread()
{
    // This program has just two runs, which are both ticked on opening, so the comparison can't
    // finish before the pipe has delivered.
    const QString folder = run(QStringLiteral("2026-12-19T080000-slow"));
    put(folder + QStringLiteral("/slow.dat"), "60\t0\t900\n");
    put(run(QStringLiteral("2026-12-18T080000-slow/slow.dat")), "60\t0\t900\n");
    put(run(QStringLiteral("2026-12-18T080000-slow/readings.csv")), RunFolders::gaReadings(1));
    const QByteArray fifo = QFile::encodeName(folder + QStringLiteral("/readings.csv"));
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    // Held open for writing from here on, so the window's read waits for the bytes, not for a
    // writer.
    const int disk = ::open(fifo.constData(), O_RDWR);
    QVERIFY(disk >= 0);
    // Shared with the thread below, hence atomic. If the window's thread were stuck in the read,
    // the label could not be seen in time and the thread would give up after 10 s, setting
    // waitedInVain.
    std::atomic<bool> seenReading{false};
    std::atomic<bool> waitedInVain{false};
    // The disk answers once the window has been seen saying so, or after 10 s.
    std::thread answer([&] {
        const QDeadlineTimer deadline(10000);
        while (!seenReading && !deadline.hasExpired())
            QThread::msleep(5);
        waitedInVain = !seenReading;
        const QByteArray bytes = RunFolders::gaReadings(1.3);
        // Closing the pipe after the write is what gives the reader its end of file.
        if (::write(disk, bytes.constData(), size_t(bytes.size())) != bytes.size())
            waitedInVain = true;
        ::close(disk);
    });

    RunComparisonWindow *compare = open(QStringLiteral("slow.dat"));
    auto *label =
        compare ? compare->findChild<QLabel *>(QStringLiteral("CompareMessage")) : nullptr;
    if (label)
        QTRY_COMPARE(label->text(), QStringLiteral("Reading the runs…"));
    // Set even if open() failed, so the thread doesn't sit out its 10 s. The join comes before the
    // checks that follow, because a failed QVERIFY returns, and destroying a thread not yet joined
    // ends the program.
    seenReading = true;
    answer.join();
    QVERIFY(compare);
    QVERIFY(!waitedInVain);
    QTRY_COMPARE(compare->compared(),
                 (QStringList{folder, run(QStringLiteral("2026-12-18T080000-slow"))}));
}

QTEST_MAIN(TestRunComparisonWindow)
#include "tst_runcomparisonwindow.moc"
