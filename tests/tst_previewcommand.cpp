#include <QtTest>

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// One row of a program file: the first cell's target, time, group and count.
QByteArray line(int index, int be, double time, const QByteArray &group, int times)
{
    QByteArrayList fields{QByteArray::number(index), QByteArray::number(be)};
    for (int i = 0; i < 8 + 7; ++i)
        fields << "0";
    fields << QByteArray::number(time) << group << QByteArray::number(times);
    return fields.join('\t') + '\n';
}

// Every file under dir, relative to it.
QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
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
    file.close();

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char *key : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                            "QT_QPA_PLATFORM", "DISPLAY"})
        env.remove(QString::fromLatin1(key));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work);
    QStringList arguments{QStringLiteral("-e"), QStringLiteral("--preview"),
                          root.filePath(program)};
    if (!output.isEmpty())
        arguments << QStringLiteral("--output") << output;
    process.start(QStringLiteral(KOVREL_STATION_EXE), arguments);
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromLocal8Bit(process.readAllStandardError());
    QVERIFY2(process.exitCode() == exitCode, qPrintable(err));
    QVERIFY2(err.contains(message), qPrintable(err));

    QCOMPARE(filesUnder(home), QStringList());
    if (exitCode == 0) {
        QCOMPARE(filesUnder(work), QStringList{output});
        const QImage image(QDir(work).filePath(output));
        QCOMPARE(image.size(), QSize(1200, 800));
    } else {
        QCOMPARE(filesUnder(work), QStringList());
    }
}

QTEST_GUILESS_MAIN(TestPreviewCommand)
#include "tst_previewcommand.moc"
