/*
 * Checks what the command line and the settings file make of the station, by starting it through
 * StationMain and reading the resulting window. The --help and --version texts are compared
 * directly and again as the built programs print them. Each test gets a fresh working folder and
 * no settings file; tests that need one write it before start(), because the station reads it
 * there. The window and the two translators are members, and cleanup() takes them down in that
 * order so that no language or window reaches the next row.
 */
#include "app/aline.h"
#include "app/mbemain.h"
#include "app/stationmain.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "core/stationsettings.h"
#include "kovrelversion.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <memory>

// The station as its entry point starts it: the language, the settings file and the options,
// seen in the window the operator gets. No adapter listens on the test's addresses.
class TestStationMain : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ownHomeFolder();
    void infoTexts_data();
    void infoTexts();
    void programPrintsInfoTexts_data();
    void programPrintsInfoTexts();
    void language_data();
    void language();
    void settingsFileAndOptions_data();
    void settingsFileAndOptions();
    void runProgramAtStart_data();
    void runProgramAtStart();
    void chartFromSettings_data();
    void chartFromSettings();

private:
    MBEMain *start(const QStringList &arguments);
    static QString helpText();

    // Lent to StationMain::start() by reference, so both have to outlive the window. As members
    // they are there for every row, and cleanup() takes them off the application again.
    QTranslator translator;
    QTranslator qtTranslator;
    std::unique_ptr<MBEMain> window;
    // The current folder during a test; relative paths such as file-progs end up in here.
    std::unique_ptr<QTemporaryDir> work;
};

void TestStationMain::init()
{
    // A new folder for each data row, so files of one row cannot be found by the next. Making it
    // current keeps relative folder names away from wherever the test was started.
    work.reset(new QTemporaryDir);
    QVERIFY(work->isValid());
    QVERIFY(QDir::setCurrent(work->path()));
    QFile::remove(StationSettings::settingsFile());
}

void TestStationMain::cleanup()
{
    // The window goes before its translators, so it is not translated back while closing. Without
    // the removals an English row after a Japanese one could still show Japanese. For tests that
    // started no station these calls do nothing.
    window.reset();
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::removeTranslator(&qtTranslator);
    QFile::remove(StationSettings::settingsFile());
    work.reset();
}

// The member owns the window; the returned pointer is good until cleanup() or another start(). The
// first argument has to be the program name, as it takes part in choosing the language.
MBEMain *TestStationMain::start(const QStringList &arguments)
{
    window.reset(StationMain::start(arguments, translator, qtTranslator));
    return window.get();
}

// The whole --help text, its paths as the test's home folder makes them.
QString TestStationMain::helpText()
{
    // The paths come from the environment at run time, the same one the station reads. The rest is
    // compared letter by letter, so a changed option or line break in the help has to be changed
    // here too.
    const QString home = qEnvironmentVariable("HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return QStringLiteral("Usage: Kovrel [options]\n"
                          "MBE growth chamber control station.\n"
                          "\n"
                          "  -j                  Japanese interface (default)\n"
                          "  -e                  English interface; the last of -j and -e wins.\n"
                          "                      Started under a name containing \"Kovrele\": "
                          "always English.\n"
                          "  --adapter HOST      GPIB-Ethernet adapter address, port 1234\n"
                          "                      (settings key adapter/host, default 127.0.0.1)\n"
                          "  --program-dir DIR   folder of the program files\n"
                          "                      (settings key program/folder, default ") +
           home +
           QStringLiteral("/Desktop/Kovrel-progs)\n"
                          "  --run-program FILE  load this program file at start and run it\n"
                          "  --mqtt HOST[:PORT]  publish readings, events and alarms to this\n"
                          "                      MQTT broker, port 1883 by default (settings\n"
                          "                      key mqtt/host; the rest of mqtt/ only in the\n"
                          "                      settings file; off by default)\n"
                          "  --log-dir DIR       folder of the readings and event files\n"
                          "                      and the run reports (settings key\n"
                          "                      log/folder, default ") +
           data +
           QStringLiteral("/Kovrel/logs)\n"
                          "                      settings key log/interval: seconds between\n"
                          "                      readings lines, 0 (default) every cycle\n"
                          "  --chart generated|measured\n"
                          "                      what the chart draws: the generated signal\n"
                          "                      (default) or the measured temperatures\n"
                          "                      (settings key chart/source)\n"
                          "  --preview PROGRAM   draw this program file as it will run into\n"
                          "                      the picture of --output and end, without\n"
                          "                      window, adapter or record\n"
                          "  --compare RUN_FOLDER RUN_FOLDER...\n"
                          "                      draw the runs of these run report folders\n"
                          "                      over each other into the picture of\n"
                          "                      --output and end, without window, adapter\n"
                          "                      or record\n"
                          "  --output FILE.png   where --preview and --compare write their\n"
                          "                      picture\n"
                          "  --help              show this text\n"
                          "  --version           show the version\n"
                          "\n"
                          "Settings file: ") +
           config + QStringLiteral("/Kovrel/Kovrel.ini\n");
}

// Nothing in this test sets these variables, so they must be in place before it is started. The
// expected paths of the other tests are built from them, and the settings file that init() and
// cleanup() delete lies below them.
void TestStationMain::ownHomeFolder()
{
    const QString home = qEnvironmentVariable("HOME");
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    QVERIFY(home.endsWith(QLatin1String("/home/tst_stationmain")));
    QCOMPARE(config, home + QStringLiteral("/config"));
    QCOMPARE(StationSettings::settingsFile(), config + QStringLiteral("/Kovrel/Kovrel.ini"));
}

void TestStationMain::infoTexts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("text");

    // KOVREL_VERSION must be a plain string literal, because the compiler joins it with its
    // neighbours into one.
    const QString version = QStringLiteral("Kovrel " KOVREL_VERSION "\n");
    QTest::newRow("--help") << QStringList{"Kovrel", "--help"} << helpText();
    QTest::newRow("--version") << QStringList{"Kovrel", "--version"} << version;
    // The help wins even where --version comes first.
    QTest::newRow("--help before --version")
        << QStringList{"Kovrel", "--version", "--help"} << helpText();
    QTest::newRow("among other options")
        << QStringList{"Kovrele", "-e", "--adapter", "127.0.3.20", "--version"} << version;
    QTest::newRow("neither") << QStringList{"Kovrel", "-e", "--adapter", "127.0.3.20"} << QString();
    // The first argument is the program's own name and is never taken as an option. An empty text
    // means that neither was asked for.
    QTest::newRow("as the program name") << QStringList{"--help"} << QString();
    // Only a whole argument counts: here --help is part of the value after the equals sign.
    QTest::newRow("as an option's value")
        << QStringList{"Kovrel", "--run-program=--help"} << QString();
}

void TestStationMain::infoTexts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, text);

    QCOMPARE(StationMain::infoText(arguments), text);
}

void TestStationMain::programPrintsInfoTexts_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("option");

    // Both programs are expected in the folder of KOVREL_STATION_EXE. Two names with two options
    // make four rows, named like the command, for example Kovrele --version.
    const QString dir = QFileInfo(QStringLiteral(KOVREL_STATION_EXE)).path();
    for (const QString &name : {QStringLiteral("Kovrel"), QStringLiteral("Kovrele")})
        for (const QString &option : {QStringLiteral("--help"), QStringLiteral("--version")})
            QTest::addRow("%s %s", qPrintable(name), qPrintable(option))
                << dir + QLatin1Char('/') + name << option;
}

// The built programs, through main(), print the same texts and end at once.
void TestStationMain::programPrintsInfoTexts()
{
    QFETCH(QString, program);
    QFETCH(QString, option);

    QProcess process;
    process.start(program, {option});
    // Fails if the program cannot be started, and also if it opens its window and stays instead of
    // ending after the text.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The child inherits this process's environment, so the paths in its help are the ones
    // infoText() gives here.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardOutput()),
             StationMain::infoText({program, option}));
}

void TestStationMain::language_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("programTab");
    QTest::addColumn<QString>("chartTab");
    QTest::addColumn<QString>("mainChamber");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("fileName");

    // The last two are Qt's own texts: a standard button and the program Load dialog's label.
    const QStringList japanese{
        QStringLiteral("MBE コントロール"), QStringLiteral("セル温度・シャッター開閉自動制御"),
        QStringLiteral("温度チャート"),     QStringLiteral("メインチャンバ"),
        QStringLiteral("キャンセル"),       QStringLiteral("ファイル名(&N):")};
    const QStringList english{"MainWindow", "Auto Program", "Time Chart",
                              "Main Ch",    "Cancel",       "File &name:"};
    // Passes the texts on by position, so both lists must keep the order of the columns: title,
    // two tabs, chamber name, button, label.
    const auto row = [](const char *name, const QStringList &arguments, const QStringList &t) {
        QTest::newRow(name) << arguments << t[0] << t[1] << t[2] << t[3] << t[4] << t[5];
    };
    row("no switch", {"Kovrel"}, japanese);
    row("-j", {"/usr/bin/Kovrel", "-j"}, japanese);
    row("-e", {"Kovrel", "-e"}, english);
    // Of several switches the last one decides, as this row and the next show from both sides.
    row("-e then -j", {"Kovrel", "-e", "-j"}, japanese);
    row("-j then -e", {"Kovrel", "-j", "-e"}, english);
    // The program's name is stronger than the switch: under Kovrele even -j gives English.
    row("English edition", {"/usr/bin/Kovrele", "-j"}, english);
    // Name and switch are compared with their letter case. Neither kovrele nor -E counts, and both
    // rows fall back to Japanese.
    row("name in other letter case", {"/usr/bin/kovrele"}, japanese);
    row("upper case switch", {"Kovrel", "-E"}, japanese);
}

void TestStationMain::language()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QFETCH(QString, programTab);
    QFETCH(QString, chartTab);
    QFETCH(QString, mainChamber);
    QFETCH(QString, cancel);
    QFETCH(QString, fileName);

    // The common options are put behind those of the row, so the program name stays first.
    MBEMain *w = start(arguments + QStringList{"--adapter", "127.0.3.21", "--program-dir",
                                               work->filePath(QStringLiteral("progs"))});
    QVERIFY(w->isVisible());
    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->tabWidget->tabText(0), programTab);
    QCOMPARE(w->tabWidget->tabText(1), chartTab);
    QCOMPARE(w->CName08->text(), mainChamber);

    // Made after start(), when the translators are in place. Its text comes from Qt's own
    // translation, which the station's texts above would not show to be loaded.
    const QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    w->ProgLoad->click();
    // The dialog is already visible when click() returns, so Load must open it without waiting for
    // it to close. The label looked up next exists in Qt's own file dialog but not in a native
    // one.
    QVERIFY(w->LoadDialog->isVisible());
    const auto *label = w->LoadDialog->findChild<QLabel *>(QStringLiteral("fileNameLabel"));
    QVERIFY(label);
    QCOMPARE(label->text(), fileName);
}

void TestStationMain::settingsFileAndOptions_data()
{
    QTest::addColumn<QString>("fileHost");
    QTest::addColumn<QString>("fileFolder");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");

    // Folders without a directory part lie in the working folder, a temporary one here.
    QTest::newRow("settings file") << "127.0.3.22"
                                   << "file-progs" << QStringList{} << "127.0.3.22"
                                   << "file-progs";
    // Both spellings of an option are used here, the value as the next argument and the value
    // after an equals sign, and each wins over the file.
    QTest::newRow("options win") << "127.0.3.22"
                                 << "file-progs"
                                 << QStringList{"--adapter", "127.0.3.23",
                                                "--program-dir=option-progs"}
                                 << "127.0.3.23"
                                 << "option-progs";
    // An empty folder means that the key is left out of the file, so the station takes its default
    // below HOME.
    QTest::newRow("default folder") << "127.0.3.22"
                                    << "" << QStringList{} << "127.0.3.22"
                                    << qEnvironmentVariable("HOME") + "/Desktop/Kovrel-progs";
}

void TestStationMain::settingsFileAndOptions()
{
    QFETCH(QString, fileHost);
    QFETCH(QString, fileFolder);
    QFETCH(QStringList, options);
    QFETCH(QString, host);
    QFETCH(QString, folder);
    {
        // The block ends the QSettings object, whose destructor writes the file out before start()
        // reads it.
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("adapter/host"), fileHost);
        if (!fileFolder.isEmpty())
            file.setValue(QStringLiteral("program/folder"), fileFolder);
    }
    QVERIFY(QFile::exists(StationSettings::settingsFile()));

    MBEMain *w = start(QStringList{"Kovrel", "-e"} + options);
    QCOMPARE(w->settings().adapterHost, host);
    // No row sets a port, so this is the default.
    QCOMPARE(w->settings().adapterPort, 1234);
    QCOMPARE(w->settings().programDir, folder);
    QVERIFY(!w->ProgRunning);
    // The operator's Load opens the program folder.
    w->ProgLoad->click();
    QVERIFY(w->LoadDialog->isVisible());
    // The setting may be relative, such as file-progs, while the dialog holds an absolute folder;
    // as canonical paths the two can be compared.
    QCOMPARE(QDir(w->LoadDialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
}

void TestStationMain::runProgramAtStart_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("runs");

    // The end of the option tells the test how to pass the file: after a slash comes only the
    // file's name, after an equals sign the full path, and otherwise the path is an argument of
    // its own. The folder missing does not exist, so that row must not run.
    QTest::newRow("separate value") << "--run-program" << true;
    QTest::newRow("with =") << "--run-program=" << true;
    QTest::newRow("missing file") << "--run-program=missing/" << false;
}

void TestStationMain::runProgramAtStart()
{
    QFETCH(QString, option);
    QFETCH(bool, runs);

    const QString file = work->filePath(QStringLiteral("day.dat"));
    {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Text));
        // One program line with its fields separated by tabs. The 5 and the 3 near its end are the
        // values looked for in TimeEdit and TimesEdit after loading.
        out.write("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0\t0\t5\tday\t3\n");
    }
    QStringList arguments{"Kovrel", "-e", "--adapter", "127.0.3.24"};
    if (option.endsWith(QLatin1Char('/')))
        arguments << option + QStringLiteral("day.dat");
    else if (option.endsWith(QLatin1Char('=')))
        arguments << option + file;
    else
        arguments << option << file;
    // The message has to be announced before start() prints it. Qt Test also fails the row if it
    // never comes, so this checks that the missing file is reported.
    if (!runs)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Can not open \\[")));

    // No adapter answers here, so a program that runs waits for the first poll cycle.
    MBEMain *w = start(arguments);
    // Either state counts as started: the program already runs, or the status bar says that it
    // waits for the first readings.
    const bool waits = w->statusbar->currentMessage().startsWith(
        QStringLiteral("The program starts when the station has read "));
    QCOMPARE(w->ProgRunning || waits, runs);
    // If nothing was loaded the line keeps its initial values, 0 for the time and 1 for the
    // repeats.
    QCOMPARE(w->ProgLines[0]->TimeEdit->text(), runs ? QStringLiteral("5") : QStringLiteral("0"));
    QCOMPARE(w->ProgLines[0]->TimesEdit->text(), runs ? QStringLiteral("3") : QStringLiteral("1"));
}

void TestStationMain::chartFromSettings_data()
{
    // The rows hold the raw text of the settings file, which lets them try spellings a person
    // might type, such as yes beside true.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("gridUnderCurves");
    QTest::addColumn<bool>("fitValues");

    QTest::newRow("generated") << QByteArray() << QStringList{} << false << false;
    QTest::newRow("measured") << QByteArray("[chart]\nsource=measured\n") << QStringList{} << true
                              << false;
    QTest::newRow("measured, fitted")
        << QByteArray("[chart]\nsource=measured\nfitAxis=true\n") << QStringList{} << true << true;
    // The source comes from the option and the fitting from the file, so the two are combined and
    // the option does not push the file aside.
    QTest::newRow("--chart measured, fitted by the file")
        << QByteArray("[chart]\nfitAxis=yes\n") << QStringList{"--chart", "measured"} << true
        << true;
    // fitAxis only matters for measured temperatures; with the generated signal it is ignored.
    QTest::newRow("generated: never fitted")
        << QByteArray("[chart]\nsource=generated\nfitAxis=true\n") << QStringList{} << false
        << false;
}

void TestStationMain::chartFromSettings()
{
    QFETCH(QByteArray, file);
    QFETCH(QStringList, options);
    QFETCH(bool, gridUnderCurves);
    QFETCH(bool, fitValues);
    {
        // QFile does not create folders, unlike QSettings in settingsFileAndOptions(), so the path
        // is made first. The row without content still writes an empty file, which has to act like
        // the defaults.
        QDir().mkpath(QFileInfo(StationSettings::settingsFile()).path());
        QFile out(StationSettings::settingsFile());
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
    }

    MBEMain *w = start(QStringList{"Kovrel", "-e", "--adapter", "127.0.3.25"} + options);
    QCOMPARE(w->Tshow->TSView->gridUnderCurves, gridUnderCurves);
    QCOMPARE(w->Tshow->TSView->fitValues, fitValues);
    // The default follows the setting as well, not just the state the chart starts in.
    QCOMPARE(w->Tshow->TSView->defaultFitValues, fitValues);
}

// The macro creates the application object before the first test, so StationMain::start() already
// finds one. The moc file is included because the class with Q_OBJECT is declared in this source
// file.
QTEST_MAIN(TestStationMain)
#include "tst_stationmain.moc"
