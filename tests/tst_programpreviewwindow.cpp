/*
 * Drives the main window and its preview window through real widgets: table cells, buttons, a
 * shortcut, the wheel and the mouse. initTestCase starts a main window with its folders in a
 * temporary directory and a local server as adapter, then fills in one program that the tests
 * share. The tests run in the order of their declaration on that same window, so what one leaves
 * behind, such as an open preview, is there for the next. followsTheRun comes last and runs the
 * program on a test clock instead of waiting.
 */
#include "app/mbemain.h"
#include "app/programpreviewwindow.h"
#include "base/clock.h"
#include "bus/instrumentbus.h"

#include <QtTest>

#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QToolButton>

class TestProgramPreviewWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buttonAfterSave();
    void opens_data();
    void opens();
    void zoomAndPan();
    void hoverNamesStep_data();
    void hoverNamesStep();
    void followsTheRun();
    void cleanupTestCase();

private:
    // Row k of the table (0 first): its first cell's target, time, group and count.
    void setRow(int k, const QString &be, const QString &time, const QString &group,
                const QString &times);
    // Opens the preview with the button for "button" and with Ctrl+P for other values. Gives null
    // when the button is missing or no visible preview results.
    ProgramPreviewWindow *openWith(const char *how);

    QTemporaryDir dir;
    QTcpServer adapter;
    // Created in initTestCase without a parent, so cleanupTestCase has to delete it.
    MBEMain *window = nullptr;
};

void TestProgramPreviewWindow::initTestCase()
{
    // Port 0 lets the system pick a free port, which can be read from serverPort() only once the
    // server listens.
    QVERIFY(adapter.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
    StationSettings settings;
    settings.adapterHost = QStringLiteral("127.0.0.1");
    settings.adapterPort = adapter.serverPort();
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    settings.logFolder = dir.filePath(QStringLiteral("logs"));
    window = new MBEMain(settings);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // 60 s, group A of 30 s and 20 s three times, a hold, 10 s, the end.
    setRow(0, "420", "60", "", "1");
    setRow(1, "430", "30", "A", "3");
    setRow(2, "0", "20", "A", "1");
    setRow(3, "0", "-1", "", "1");
    // The row after these is left untouched and ends the program. Unrolled, it has 1 + 3 * 2 + 1 +
    // 1 = 9 steps and lasts 60 + 3 * 50 + 10 = 220 s, the numbers that opens() expects.
    setRow(4, "440", "10", "", "1");
}

// An open preview shows where the running program is: its line moves with the step's time
// and through the group's passes, and goes when the program stops.
void TestProgramPreviewWindow::followsTheRun()
{
    ProgramPreviewWindow *preview = openWith("button");
    QVERIFY(preview);
    // Set before the run starts, so that the start time and the later ticks come from the same
    // clock.
    Clock::setTestTime(1700000000000);
    // Moves the clock first and then fires the timer, so the handler sees the new time. QTimer's
    // timeout is a private signal, hence the call by name. A failed QVERIFY in here leaves the
    // lambda, not the test.
    const auto tick = [&](qint64 ms) {
        Clock::advance(ms);
        QVERIFY(QMetaObject::invokeMethod(window->ProgTimer, "timeout"));
    };
    // -1 means that no program is running.
    QCOMPARE(preview->runSeconds(), -1.0);
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("ProgRun")), Qt::LeftButton);
    QVERIFY(window->ProgRunning);
    // From here on the program advances through tick() alone, not through real time as well.
    window->ProgTimer->stop();
    // The test's adapter never answers: the first step starts once the read has timed out.
    tick(10);
    tick(window->bus()->readTimeoutMSecs() + 100);
    QCOMPARE(window->StepPhase, int(MBEMain::StepRunning));
    QCOMPARE(preview->runSeconds(), 0.0);
    // Ticks a second apart fall on the steps' planned ends, as the step timer would.
    for (int s = 0; s < 30; ++s)
        tick(1000);
    QCOMPARE(preview->runSeconds(), 30.0);
    // Row 2 (30 s) in group A's second pass starts 60 + 50 s into the program.
    for (int s = 30; s < 115; ++s)
        tick(1000);
    // Both count from 0: the table's second row, in the group's second pass.
    QCOMPARE(window->CurrentStep, 1);
    QCOMPARE(window->GroupPass, 1);
    QCOMPARE(preview->runSeconds(), 115.0);
    // The same button that started the program stops it.
    QTest::mouseClick(window->findChild<QToolButton *>(QStringLiteral("ProgRun")), Qt::LeftButton);
    QVERIFY(!window->ProgRunning);
    QCOMPARE(preview->runSeconds(), -1.0);
    Clock::useSystemTime();
}

void TestProgramPreviewWindow::cleanupTestCase()
{
    delete window;
}

void TestProgramPreviewWindow::setRow(int k, const QString &be, const QString &time,
                                      const QString &group, const QString &times)
{
    auto *grid = window->findChild<QGridLayout *>(QStringLiteral("Program"));
    QVERIFY(grid);
    const auto edit = [&](int column) {
        // Table row k sits in grid row k + 2. A cell is either the line edit itself or a widget
        // that contains one, so both are tried.
        QWidget *widget = grid->itemAtPosition(k + 2, column)->widget();
        auto *line = qobject_cast<QLineEdit *>(widget);
        return line ? line : widget->findChild<QLineEdit *>();
    };
    edit(1)->setText(be);
    edit(10)->setText(time);
    edit(11)->setText(group);
    edit(12)->setText(times);
}

ProgramPreviewWindow *TestProgramPreviewWindow::openWith(const char *how)
{
    if (qstrcmp(how, "button") == 0) {
        auto *button = window->findChild<QToolButton *>(QStringLiteral("ProgPreview"));
        if (!button)
            return nullptr;
        button->click();
    } else {
        // A window shortcut is delivered to the active window, so the main window has to be in
        // front of an open preview.
        window->activateWindow();
        QTest::keyClick(window, Qt::Key_P, Qt::ControlModifier);
    }
    auto *preview =
        window->findChild<ProgramPreviewWindow *>(QStringLiteral("ProgramPreviewWindow"));
    // Later tests call this while the preview is still open, so a further click must leave it
    // visible and not close it.
    return preview && preview->isVisible() ? preview : nullptr;
}

void TestProgramPreviewWindow::buttonAfterSave()
{
    auto *save = window->findChild<QToolButton *>(QStringLiteral("ProgSave"));
    auto *preview = window->findChild<QToolButton *>(QStringLiteral("ProgPreview"));
    QVERIFY(save);
    QVERIFY(preview);
    QBoxLayout *row = nullptr;
    // A layout is not a widget's parent, so the button's row is found by asking the box layouts
    // which of them holds it; indexOf gives -1 for the others.
    for (QBoxLayout *box : save->parentWidget()->findChildren<QBoxLayout *>())
        if (box->indexOf(save) >= 0)
            row = box;
    QVERIFY(row);
    QCOMPARE(row->indexOf(preview), row->indexOf(save) + 1);
    QCOMPARE(preview->text(), QStringLiteral("Preview"));
}

void TestProgramPreviewWindow::opens_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::newRow("button") << QByteArray("button");
    QTest::newRow("Ctrl+P") << QByteArray("key");
}

void TestProgramPreviewWindow::opens()
{
    QFETCH(QByteArray, how);
    // An earlier data row may have left the preview open. Hiding it first makes sure that a
    // visible one was opened in the way under test.
    if (auto *open = window->findChild<ProgramPreviewWindow *>())
        open->hide();
    ProgramPreviewWindow *preview = openWith(how.constData());
    QVERIFY(preview);
    QCOMPARE(preview->preview().steps.size(), 9);
    QCOMPARE(preview->preview().total, 220.0);
    // A newly opened preview shows the whole program.
    QCOMPARE(preview->viewFrom(), 0.0);
    QCOMPARE(preview->viewTo(), 220.0);
}

void TestProgramPreviewWindow::zoomAndPan()
{
    ProgramPreviewWindow *preview = openWith("button");
    QVERIFY(preview);
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    const QPoint middle(preview->width() / 2, preview->height() / 3);
    // An angle delta of 240 is two notches of a usual wheel, away from the user.
    QWheelEvent wheel(middle, preview->mapToGlobal(middle), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(preview, &wheel);
    const double span = preview->viewTo() - preview->viewFrom();
    // The two notches must cut the shown range below 0.7 * 220 = 154 s.
    QVERIFY2(span < 220.0 * 0.7, qPrintable(QString::number(span)));
    // The left edge has to move as well, so zooming in does not simply keep the start and cut the
    // end. It also leaves room for the drag below.
    QVERIFY(preview->viewFrom() > 0.0);

    const double from = preview->viewFrom();
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, middle);
    // A move event names no button as its cause but lists the left one as held, which makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, middle + QPoint(100, 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(preview, &move);
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, middle + QPoint(100, 0));
    // Dragging to the right brings earlier times into view, and the range keeps its length.
    QVERIFY(preview->viewFrom() < from);
    QCOMPARE(preview->viewTo() - preview->viewFrom(), span);
}

void TestProgramPreviewWindow::hoverNamesStep_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 30.0 << "step 1, pass 1 of 1, starts at 0 s";
    QTest::newRow("A second pass") << 125.0 << "step 2, pass 2 of 3, starts at 1 min 50 s";
    // The hold has no length and shares the instant 210 s with the start of step 5; the text has
    // to name the hold.
    QTest::newRow("the hold") << 210.0
                              << "step 4, pass 1 of 1, starts at 3 min 30 s, holds until the "
                                 "operator resumes";
}

void TestProgramPreviewWindow::hoverNamesStep()
{
    QFETCH(double, seconds);
    ProgramPreviewWindow *preview = openWith("button");
    QVERIFY(preview);
    // A second picture with the window's size and time range maps seconds to the same pixels as
    // the window does, so the test can point at a given time whatever range is shown.
    ProgramPicture picture;
    picture.setSize(preview->size());
    picture.setWindow(preview->viewFrom(), preview->viewTo());
    const QPoint at(picture.xPixel(preview->preview(), seconds), picture.plotRect().center().y());
    QTEST(preview->textAt(at), "text");
}

QTEST_MAIN(TestProgramPreviewWindow)
#include "tst_programpreviewwindow.moc"
