/*
 * Builds one MBEMain window and compares its object names, captions, start page and channel names
 * with fixed values. initTestCase() makes and shows the window, the tests only read from it, and
 * cleanupTestCase() deletes it, so the tests do not depend on each other's order. Widgets are
 * found by object name through findChild(), which makes those names part of what the form must
 * keep. Captions are compared letter by letter, so a text changed on the form must be changed here
 * as well.
 */
#include "app/mbemain.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The window's form as the operator sees it, with nothing listening at the adapter address.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void objectNames();
    void captions_data();
    void captions();
    void startPage();
    void channelNames();
    void cleanupTestCase();

private:
    // Serves as the working directory and holds the program directory's path; it is removed with
    // the test object, after cleanupTestCase() has deleted the window.
    QTemporaryDir dir;
    MBEMain *window = nullptr;
};

void TestMainWindow::initTestCase()
{
    // Done before the window is built, so that a file opened by a relative path lands in the
    // temporary directory and not where the test was started.
    QVERIFY(QDir::setCurrent(dir.path()));
    StationSettings settings;
    // A loopback address keeps connection attempts on this machine.
    settings.adapterHost = QStringLiteral("127.0.1.1");
    settings.programDir = dir.filePath(QStringLiteral("progs"));
    window = new MBEMain(settings);
    window->show();
    // startPage() asks for isVisible(), so the window has to be on the screen before the first
    // test runs.
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TestMainWindow::cleanupTestCase()
{
    // Still null if initTestCase() failed before building the window, and deleting null does
    // nothing.
    delete window;
}

void TestMainWindow::objectNames()
{
    QStringList names{"menubar",        "statusbar",
                      "centralwidget",  "gridLayout_4",
                      "frame",          "frame_2",
                      "tabWidget",      "tab_9",
                      "tab_10",         "gridLayout_9",
                      "scrollArea",     "SA01",
                      "Program",        "horizontalLayout_2",
                      "ProgRun",        "ProgPause",
                      "frame_4",        "frame_5",
                      "frame_6",        "DispTime01",
                      "DispTime02",     "DispTTime01",
                      "DispTTime02",    "DispCount01",
                      "DispCount02",    "ProgClear",
                      "ProgCheck",      "ProgLoad",
                      "ProgSave",       "gridLayout_3",
                      "Tshow",          "gridLayout",
                      "label",          "label_2",
                      "label_3",        "label_4",
                      "ChangeShutterB", "AllCloseB",
                      "gridLayout_2",   "label_19",
                      "TMPCtrlActive",  "label_20",
                      "label_21",       "label_22",
                      "label_23",       "label_25",
                      "label_6"};
    // Seven shutter rows with three widgets each, numbered from 1 with two digits: SName01 to
    // NS07, 21 names.
    for (int k = 1; k <= 7; ++k)
        for (const char *prefix : {"SName", "CS", "NS"})
            names << QString::asprintf("%s%02d", prefix, k);
    // Nine channels with eight widgets each, CName01 to ETime09, 72 names; the shutter rows stop
    // at 07.
    for (int ch = 1; ch <= 9; ++ch)
        for (const char *prefix :
             {"CName", "TCActive", "CDeg", "TDeg", "DTime", "RunT", "SDeg", "ETime"})
            names << QString::asprintf("%s%02d", prefix, ch);
    // findChild() searches all levels below the window, so moving a widget into another layout or
    // frame does not fail this; renaming it does. The message gives the first name not found.
    for (const QString &name : qAsConst(names))
        QVERIFY2(window->findChild<QObject *>(name), qPrintable(name));
}

void TestMainWindow::captions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::newRow("shutter title") << "label"
                                   << "Shutter";
    QTest::newRow("shutter cell") << "label_2"
                                  << "Cell";
    QTest::newRow("now") << "label_3"
                         << "Now";
    QTest::newRow("new") << "label_4"
                         << "New";
    QTest::newRow("change") << "ChangeShutterB"
                            << "Change";
    QTest::newRow("all close") << "AllCloseB"
                               << "All Close";
    QTest::newRow("temperature") << "label_19"
                                 << "Temperature";
    QTest::newRow("controll") << "TMPCtrlActive"
                              << "Controll";
    QTest::newRow("cell") << "label_20"
                          << "Cell";
    QTest::newRow("current") << "label_21"
                             << "Current [deg C]";
    QTest::newRow("target") << "label_22"
                            << "Target [deg C]";
    QTest::newRow("dulation") << "label_23"
                              << "Dulation [min]";
    QTest::newRow("setting") << "label_25"
                             << "Setting Temp. [deg C]";
    QTest::newRow("elapsed") << "label_6"
                             << "Elapsed Time [min]";
    // The numeric rows hold the texts of a window that has had no reading and no operator input.
    QTest::newRow("current value") << "CDeg05"
                                   << "0.0";
    QTest::newRow("target value") << "TDeg05"
                                  << "0.0";
    QTest::newRow("duration value") << "DTime05"
                                    << "10.0";
    QTest::newRow("set point") << "SDeg09"
                               << "0.0";
    QTest::newRow("elapsed value") << "ETime01"
                                   << "0.0";
    QTest::newRow("run") << "RunT03"
                         << "Run";
    QTest::newRow("in use") << "TCActive03"
                            << "Active";
    QTest::newRow("shutter now") << "CS01"
                                 << "Close";
    QTest::newRow("shutter new") << "NS07"
                                 << "Close";
    // Object names count from 1 and the name lists from 0: SName04 shows CellNames[3], "As4", and
    // CName08 below shows CellNames[7], "Main Ch".
    QTest::newRow("shutter name") << "SName04"
                                  << "As4";
    QTest::newRow("cell name") << "CName08"
                               << "Main Ch";
    QTest::newRow("program run") << "ProgRun"
                                 << "Run";
    QTest::newRow("program pause") << "ProgPause"
                                   << "Pause";
    QTest::newRow("clear") << "ProgClear"
                           << "Clear";
    QTest::newRow("check") << "ProgCheck"
                           << "Check";
    QTest::newRow("load") << "ProgLoad"
                          << "Load";
    QTest::newRow("save") << "ProgSave"
                          << "Save";
    QTest::newRow("step time") << "DispTime01"
                               << "0";
}

void TestMainWindow::captions()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QObject *widget = window->findChild<QObject *>(name);
    QVERIFY(widget);
    // Read as a property, so one test serves labels, line edits and buttons alike. A widget
    // without a text property gives an empty string and fails the row.
    QCOMPARE(widget->property("text").toString(), text);
}

void TestMainWindow::startPage()
{
    QCOMPARE(window->windowTitle(), QStringLiteral("MainWindow"));
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->count(), 2);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Auto Program"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Time Chart"));
    // The window opens on the second page, the chart, not on the program page that comes first in
    // the tab order.
    QCOMPARE(tabs->currentIndex(), 1);
    QVERIFY(window->findChild<QRadioButton *>(QStringLiteral("TMPCtrlActive"))->isChecked());
    // isVisible() is true only when the parents are shown too, so this also fails for a panel
    // inside a hidden container.
    for (const char *panel : {"frame", "frame_2", "tabWidget"})
        QVERIFY(window->findChild<QWidget *>(QLatin1String(panel))->isVisible());
}

void TestMainWindow::channelNames()
{
    QCOMPARE(window->CellNames,
             (QStringList{"Be", "Ga", "Si", "As4", "Al", "In", "As7", "Main Ch", "Pre Ch"}));
    // Both lists have nine names, although the form has rows for seven shutters only.
    QCOMPARE(window->ShutterNames, window->CellNames);
    // One limit for each of the nine channels, all starting at 50.0.
    QCOMPARE(window->RiseRateLimit, QVector<double>(9, 50.0));
    for (int ch = 0; ch < 9; ++ch)
        QCOMPARE(window->CNameLabels[ch]->text(), window->CellNames[ch]);
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
