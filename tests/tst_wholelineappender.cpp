#include "faultyfiles.h"
#include "store/wholelineappender.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker text keeps an unreadable file apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// This is 71 bytes with tabs and newline; the test for lack of room needs more than 20.
const QByteArray Line("30\t550\t527.081\t496.677\t457.105\t407.934\t350.159\t286.191\t219.651"
                      "\t154.986\n");

} // namespace

// Lines appended to a log file either whole or not at all.
class TestWholeLineAppender : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void appendsAndCreates();
    void tornLastLineKeptApart();
    void lineThatDoesNotFitIsTakenBack_data();
    void lineThatDoesNotFitIsTakenBack();
    void unopenableFile();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TestWholeLineAppender::init()
{
    // Qt Test calls init() before each test function and each data row, so they start in an empty
    // folder. Replacing the pointer deletes the previous QTemporaryDir, which removes its folder.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TestWholeLineAppender::appendsAndCreates()
{
    const QString path = dir->filePath(QStringLiteral("log.dat"));
    QVERIFY(WholeLineAppender::append(path, "first\n"));
    QVERIFY(WholeLineAppender::append(path, Line));
    QCOMPARE(contents(path), "first\n" + Line);
}

void TestWholeLineAppender::tornLastLineKeptApart()
{
    const QString path = dir->filePath(QStringLiteral("log.dat"));
    writeFile(path, "whole\n30\t550\t52");
    // The file ends without a newline, so one must be added first; otherwise the new line would
    // run on from the torn one.
    QVERIFY(WholeLineAppender::append(path, Line));
    QCOMPARE(contents(path), "whole\n30\t550\t52\n" + Line);
}

void TestWholeLineAppender::lineThatDoesNotFitIsTakenBack_data()
{
    QTest::addColumn<bool>("fileSystem");
    QTest::newRow("file size limit") << false;
    QTest::newRow("full file system") << true;
}

void TestWholeLineAppender::lineThatDoesNotFitIsTakenBack()
{
    QFETCH(bool, fileSystem);
    const QString folder = dir->filePath(QStringLiteral("small"));
    const QString path = folder + QStringLiteral("/log.dat");
    // Earlier lines that end 20 bytes short of a page, so the next line fits only in part.
    const QByteArray earlier = QByteArray(4075, 'x') + '\n';
    std::unique_ptr<SmallFileSystem> small;
    if (fileSystem) {
        small.reset(new SmallFileSystem(folder));
        if (!small->isMounted())
            QSKIP("this user may not mount a file system; the size limit row covers the fault");
    } else {
        QVERIFY(QDir().mkpath(folder));
    }
    // The earlier lines must be written before the limit is set or the file system filled, while
    // there is still room.
    writeFile(path, earlier);
    QString error;
    {
        // Declared in this block so that the limit object is gone before the file is read back and
        // the line appended again.
        std::unique_ptr<FileSizeLimit> limit;
        if (fileSystem)
            QVERIFY(small->fill());
        else
            limit.reset(new FileSizeLimit(earlier.size() + 20));
        // Of the 71 bytes 20 fit, up to 4076 + 20 = 4096, and those have to be removed again.
        QVERIFY(!WholeLineAppender::append(path, Line, &error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(contents(path), earlier);

    // Once there is room again the next line follows the earlier ones, whole.
    if (fileSystem)
        QVERIFY(small->freeUp());
    QVERIFY(WholeLineAppender::append(path, Line));
    QCOMPARE(contents(path), earlier + Line);
}

void TestWholeLineAppender::unopenableFile()
{
    QString error;
    QVERIFY(
        !WholeLineAppender::append(dir->filePath(QStringLiteral("missing/log.dat")), Line, &error));
    QVERIFY(!error.isEmpty());
    // A folder cannot be opened for writing as a file. The error pointer is left out here, so
    // failing must work without it.
    QVERIFY(!WholeLineAppender::append(dir->path(), Line));
}

QTEST_GUILESS_MAIN(TestWholeLineAppender)
#include "tst_wholelineappender.moc"
