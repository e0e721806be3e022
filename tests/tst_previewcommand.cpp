/*
 * Runs the station program with --preview on a small program file and checks its exit code, its
 * error text and the files it leaves. Each row gives a program path, an output path and the
 * expected outcome. The test builds a temporary tree with separate home, work and input folders,
 * so that stray files show up: home must stay empty, and work may hold the picture alone, or
 * nothing after a failure.
 */
#include "drawingcommand.h"

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

namespace {

// One row of a program file: the first cell's target, time, group and count.
QByteArray line(int index, int be, double time, const QByteArray &group, int times)
{
    // Gives 20 fields: index and first target, 15 zeros for the other eight cells and the seven
    // shutters, then time, group and count.
    QByteArrayList fields{QByteArray::number(index), QByteArray::number(be)};
    for (int i = 0; i < 8 + 7; ++i)
        fields << "0";
    fields << QByteArray::number(time) << group << QByteArray::number(times);
    return fields.join('\t') + '\n';
}

} // namespace

class TestPreviewCommand : public QObject
{
    Q_OBJECT

private slots:
    void preview_data();
    void preview();
};

void TestPreviewCommand::preview_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("a program") << "in/p.dat"
                               << "out.png" << 0 << "";
    QTest::newRow("no such program") << "in/none.dat"
                                     << "out.png" << 2 << "cannot read the program file";
    QTest::newRow("a folder as the program") << "in"
                                             << "out.png" << 2 << "cannot read the program file";
    QTest::newRow("an output in no folder") << "in/p.dat"
                                            << "missing/out.png" << 2 << "cannot write the picture";
    QTest::newRow("no output") << "in/p.dat"
                               << "" << 2 << "needs --output";
}

void TestPreviewCommand::preview()
{
    QFETCH(QString, program);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(QStringLiteral("home"));
    const QString work = root.filePath(QStringLiteral("work"));
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("in"))));
    QFile file(root.filePath(QStringLiteral("in/p.dat")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(line(1, 500, 60, "---NoGroup---", 1) + line(2, 520, 30, "A", 3) +
               line(3, 0, -1, "---NoGroup---", 1) + line(4, 0, 0, "---NoGroup---", 1));
    // Closing flushes the buffered rows to disk before another process reads them.
    file.close();

    // The program path is absolute, while the output stays relative and is looked up under the
    // work folder below.
    QStringList arguments{QStringLiteral("-e"), QStringLiteral("--preview"),
                          root.filePath(program)};
    if (!output.isEmpty())
        arguments << QStringLiteral("--output") << output;
    const DrawingCommand::Outcome outcome =
        DrawingCommand::run(QStringLiteral(KOVREL_STATION_EXE), arguments, home, work);
    // The exit code means something only once the process has ended.
    QVERIFY(outcome.finished);
    const QString &err = outcome.stderrText;
    // QVERIFY2 puts the command's own error text into the failure message, which a plain
    // comparison of the codes would not show.
    QVERIFY2(outcome.exitCode == exitCode, qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));

    QCOMPARE(DrawingCommand::filesUnder(home), QStringList());
    if (exitCode == 0) {
        QCOMPARE(DrawingCommand::filesUnder(work), QStringList{output});
        const QImage image(QDir(work).filePath(output));
        // Also proves that the picture can be decoded, since an image that fails to load has size
        // 0 by 0.
        QCOMPARE(image.size(), QSize(1200, 800));
    } else {
        QCOMPARE(DrawingCommand::filesUnder(work), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestPreviewCommand)
#include "tst_previewcommand.moc"
