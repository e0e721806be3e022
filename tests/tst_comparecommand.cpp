
/*
 * Runs the station program as a separate process with --compare and checks it from the outside:
 * exit code, error text and the files it leaves behind. Each row builds a fresh temporary tree of
 * run folders, an empty home and an empty working folder, starts the program there, and then lists
 * the files in all three places.
 */
#include "drawingcommand.h"
#include "runfolders.h"

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

using RunFolders::put;

class TestCompareCommand : public QObject
{
    Q_OBJECT

private slots:
    void compare_data();
    void compare();
};

void TestCompareCommand::compare_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("two runs") << QStringList{"runs/a", "runs/b"} << "out.png" << 0 << "";
    // The same folder may be named twice; runs are not required to differ.
    QTest::newRow("three runs") << QStringList{"runs/a", "runs/b", "runs/a"} << "out.png" << 0
                                << "";
    QTest::newRow("a run without readings")
        << QStringList{"runs/a", "runs/old"} << "out.png" << 2 << "runs/old: no readings.csv";
    QTest::newRow("no such folder")
        << QStringList{"runs/a", "runs/none"} << "out.png" << 2 << "runs/none: not a run folder";
    QTest::newRow("one run") << QStringList{"runs/a"} << "out.png" << 2
                             << "needs two run folders or more";
    // The folder "missing" is not created in the working folder, so the picture has nowhere to go,
    // and the program must report that and not create the folder with a file in it.
    QTest::newRow("an output in no folder")
        << QStringList{"runs/a", "runs/b"} << "missing/out.png" << 2 << "cannot write the picture";
    QTest::newRow("no output") << QStringList{"runs/a", "runs/b"} << "" << 2 << "needs --output";
}

void TestCompareCommand::compare()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Home and working folder are kept apart from the runs, so a stray file shows where it was
    // written.
    const QString home = root.filePath(QStringLiteral("home"));
    const QString work = root.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(work));
    put(root.filePath(QStringLiteral("runs/a/GaAs.dat")), "60\t0\t900\n");
    put(root.filePath(QStringLiteral("runs/a/readings.csv")), RunFolders::gaReadings(1));
    put(root.filePath(QStringLiteral("runs/b/GaAs.dat")), "60\t0\t900\n");
    put(root.filePath(QStringLiteral("runs/b/readings.csv")), RunFolders::gaReadings(1.2));
    // This folder has its GaAs.dat but no readings.csv, and runs/none is not made at all: two
    // different errors.
    put(root.filePath(QStringLiteral("runs/old/GaAs.dat")), "60\t0\t900\n");
    // Taken before the program starts, to show afterwards that comparing adds no file to the runs
    // and removes none.
    const QStringList before = DrawingCommand::filesUnder(root.filePath(QStringLiteral("runs")));

    QStringList arguments{QStringLiteral("-e"), QStringLiteral("--compare")};
    for (const QString &folder : folders)
        arguments << root.filePath(folder);
    // An empty output column leaves out the option itself, not just its value.
    if (!output.isEmpty())
        arguments << QStringLiteral("--output") << output;
    const DrawingCommand::Outcome outcome =
        DrawingCommand::run(QStringLiteral(KOVREL_STATION_EXE), arguments, home, work);
    // Checked first, since an exit code means little for a process that did not finish.
    QVERIFY(outcome.finished);
    const QString &err = outcome.stderrText;
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));

    QCOMPARE(DrawingCommand::filesUnder(home), QStringList());
    QCOMPARE(DrawingCommand::filesUnder(root.filePath(QStringLiteral("runs"))), before);
    if (exitCode == 0) {
        // The output path is relative, so it must resolve against the working folder, and the
        // picture must be the only file there.
        QCOMPARE(DrawingCommand::filesUnder(work), QStringList{output});
        const QImage image(QDir(work).filePath(output));
        QCOMPARE(image.size(), QSize(1200, 800));
    } else {
        // A failed comparison must not leave a partial or empty picture behind.
        QCOMPARE(DrawingCommand::filesUnder(work), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestCompareCommand)
#include "tst_comparecommand.moc"
