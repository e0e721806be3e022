/*
 * Checks a small store of keys and values kept in a text file that serves as a journal. Loading
 * reads the lines, lets the last one for a key win, and rewrites the file with one sorted,
 * tab-separated line per key; each change after that is appended as a line of its own. The tests
 * compare the file byte for byte as well as the values in memory. Later ones bring in faults, such
 * as a full disk or a directory that cannot be written, to show that the old file survives and the
 * values stay readable.
 */
#include "faultyfiles.h"
#include "store/conditions.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty one, so a test that cares
// must check separately that the file exists.
QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// The file is flushed and closed when the helper returns, so a store loaded next sees all of it.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

} // namespace

class TstConditions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so no row sees a file left by
    // another.
    void init();
    void loadRewrites_data();
    void loadRewrites();
    void loadDefaultUsesWorkingDirectory();
    void unknownKeyReadsEmptyAndWritesNothing();
    void changesAreAppendedAndCompactedAtNextLoad();
    void valuesAreSimplifiedAndReadBackAsOneWord();
    void rewriteInPlaceWhereNothingBeside_data();
    void rewriteInPlaceWhereNothingBeside();
    void failedRewriteKeepsOldFile_data();
    void failedRewriteKeepsOldFile();
    void changeOnFullDiskLeavesWholeLines();

private:
    QScopedPointer<QTemporaryDir> dir;
    QString path(const QString &name = QStringLiteral("state.dat")) const
    {
        return dir->filePath(name);
    }
};

void TstConditions::init()
{
    // Resetting the pointer deletes the previous directory object, which removes its directory
    // with the files in it.
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
}

void TstConditions::loadRewrites_data()
{
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("later line wins") << true << QByteArray("ActiveF3 Active\nActiveF3 InActive\n")
                                     << QByteArray("ActiveF3\tInActive\n") << "ActiveF3"
                                     << "InActive";
    // Only the first two words of a line count, whatever white space stands around them.
    QTest::newRow("runs of white space") << true << QByteArray("  ActiveF1 \t  Active  extra\n")
                                         << QByteArray("ActiveF1\tActive\n") << "ActiveF1"
                                         << "Active";
    // A key without a value is no entry: ActiveF0 and ActiveF4 vanish from the file, and ActiveF0
    // reads as unknown.
    QTest::newRow("single words and empty lines dropped")
        << true << QByteArray("\nActiveF0\n   \nActiveF2\tInActive\n\t\nActiveF4")
        << QByteArray("ActiveF2\tInActive\n") << "ActiveF0" << QString();
    QTest::newRow("extra words ignored") << true << QByteArray("ActiveF4\tActive and more words\n")
                                         << QByteArray("ActiveF4\tActive\n") << "ActiveF4"
                                         << "Active";
    QTest::newRow("keys in ascending order")
        << true << QByteArray("ActiveF8\tActive\nActiveF0\tInActive\nActiveF5\tActive\n")
        << QByteArray("ActiveF0\tInActive\nActiveF5\tActive\nActiveF8\tActive\n") << "ActiveF0"
        << "InActive";
    // Keys sort by character code, where "Z" (90) comes before "a" (97), not by the alphabet.
    QTest::newRow("upper case sorts first")
        << true << QByteArray("a1 x\nZ1 y\n") << QByteArray("Z1\ty\na1\tx\n") << "a1"
        << "x";
    // The carriage return counts as white space, so it neither sticks to the value nor returns in
    // the rewritten file.
    QTest::newRow("CR LF lines") << true << QByteArray("ActiveF6\tActive\r\nActiveF7\tInActive\r\n")
                                 << QByteArray("ActiveF6\tActive\nActiveF7\tInActive\n")
                                 << "ActiveF7"
                                 << "InActive";
    QTest::newRow("last line without line end")
        << true << QByteArray("ActiveF1\tActive") << QByteArray("ActiveF1\tActive\n") << "ActiveF1"
        << "Active";
    QTest::newRow("empty file") << true << QByteArray() << QByteArray() << "ActiveF0" << QString();
    QTest::newRow("missing file created empty")
        << false << QByteArray() << QByteArray() << "ActiveF0" << QString();
}

void TstConditions::loadRewrites()
{
    QFETCH(bool, exists);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, key);
    QFETCH(QString, value);

    if (exists)
        writeFile(path(), before);
    Conditions store;
    store.load(path());

    // contents() cannot tell a missing file from an empty one, and the last row expects load to
    // create it.
    QVERIFY(QFile::exists(path()));
    QCOMPARE(contents(path()), after);
    QCOMPARE(store.value(key), value);
    // The rewrite must not leave a second file listed beside the store.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("state.dat")});
}

void TstConditions::loadDefaultUsesWorkingDirectory()
{
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir->path()));
    writeFile(path(QStringLiteral("KovrelCurrentStat.dat")), "ActiveF2 InActive\n");
    Conditions store;
    store.loadDefault();
    // Put back before the comparisons: a failing one returns at once, and later tests would run
    // inside a directory that is about to be removed.
    QVERIFY(QDir::setCurrent(previous));

    QCOMPARE(store.value(QStringLiteral("ActiveF2")), QStringLiteral("InActive"));
    QCOMPARE(contents(path(QStringLiteral("KovrelCurrentStat.dat"))),
             QByteArray("ActiveF2\tInActive\n"));
}

void TstConditions::unknownKeyReadsEmptyAndWritesNothing()
{
    writeFile(path(), "ActiveF1\tActive\n");
    Conditions store;
    store.load(path());

    QCOMPARE(store.value(QStringLiteral("ActiveF7")), QString());
    QCOMPARE(store.value(QString()), QString());
    // White space around a key is ignored when reading too, so callers need not trim it.
    QCOMPARE(store.value(QStringLiteral(" ActiveF1\t")), QStringLiteral("Active"));
    // Asking for an unknown key must not add it to the file.
    QCOMPARE(contents(path()), QByteArray("ActiveF1\tActive\n"));
}

void TstConditions::changesAreAppendedAndCompactedAtNextLoad()
{
    writeFile(path(), "ActiveF5 Active\nActiveF2 Active\n");
    {
        // The scope ends this store before the second one loads the same file.
        Conditions store;
        store.load(path());
        store.setValue(QStringLiteral("ActiveF2"), QStringLiteral("InActive"));
        store.setValue(QStringLiteral("ActiveF2"), QStringLiteral("Active"));
        store.setValue(QStringLiteral("ActiveF2"), QStringLiteral("InActive"));
        QCOMPARE(store.value(QStringLiteral("ActiveF2")), QStringLiteral("InActive"));
        // Each of the three changes adds a line, even those that return to an earlier value, so
        // the file holds 2 + 3 lines. The next load cuts them down to 2.
        QCOMPARE(contents(path()), QByteArray("ActiveF2\tActive\nActiveF5\tActive\n"
                                              "ActiveF2\tInActive\nActiveF2\tActive\n"
                                              "ActiveF2\tInActive\n"));
    }
    Conditions next;
    next.load(path());
    QCOMPARE(next.value(QStringLiteral("ActiveF2")), QStringLiteral("InActive"));
    QCOMPARE(contents(path()), QByteArray("ActiveF2\tInActive\nActiveF5\tActive\n"));
}

void TstConditions::valuesAreSimplifiedAndReadBackAsOneWord()
{
    Conditions store;
    store.load(path());
    store.setValue(QStringLiteral("  ActiveF5\t"), QStringLiteral(" In   Active "));

    // In memory and in the file the value keeps its inner space, with runs of white space reduced
    // to one.
    QCOMPARE(store.value(QStringLiteral("ActiveF5")), QStringLiteral("In Active"));
    QCOMPARE(contents(path()), QByteArray("ActiveF5\tIn Active\n"));

    Conditions next;
    next.load(path());
    // Loading takes just the second word of a line, so a value of two words comes back shortened.
    // Values must be single words to survive a restart.
    QCOMPARE(next.value(QStringLiteral("ActiveF5")), QStringLiteral("In"));
}

namespace {

// Both texts describe the same state; Journal is what a test writes and Compact what a successful
// load makes of it. A file still equal to Journal was therefore not rewritten.
const QByteArray Journal("ActiveF3 Active\nActiveF3 InActive\nActiveF1\tActive\n");
const QByteArray Compact("ActiveF1\tActive\nActiveF3\tInActive\n");

} // namespace

void TstConditions::rewriteInPlaceWhereNothingBeside_data()
{
    // Both rows prevent a new file beside the store while the store's own file stays writable, so
    // load has to write into it directly. With the usual limit of 255 bytes, a name of 250 leaves
    // 5 for any suffix.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyDirectory");

    // The name leaves no room for the temporary name beside it, which stops root as well.
    QTest::newRow("no room for the temporary name") << QString(250, QLatin1Char('s')) << false;
    QTest::newRow("directory not writable") << QStringLiteral("state.dat") << true;
}

void TstConditions::rewriteInPlaceWhereNothingBeside()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyDirectory);

    if (readOnlyDirectory && geteuid() == 0)
        QSKIP("permission bits do not stop root from writing; the other row covers root");
    writeFile(path(name), Journal);
    // Kept so the directory can be made writable again; otherwise its files could not be deleted
    // at the end.
    QFile::Permissions permissions = QFile::permissions(dir->path());
    if (readOnlyDirectory)
        QVERIFY(QFile::setPermissions(dir->path(), QFile::ReadOwner | QFile::ExeOwner));

    Conditions store;
    store.load(path(name));
    const QStringList left = QDir(dir->path()).entryList(QDir::Files);
    // Restored before the comparisons, because a failing one leaves the test at once.
    QVERIFY(QFile::setPermissions(dir->path(), permissions));

    QCOMPARE(contents(path(name)), Compact);
    QCOMPARE(left, QStringList{name});
}

void TstConditions::failedRewriteKeepsOldFile_data()
{
    QTest::addColumn<QString>("fault");
    // Unlike the rows above, these faults stop writing itself, so writing in place cannot help and
    // the journal must stay as it was.
    QTest::newRow("file size limit") << "size limit";
    QTest::newRow("full file system") << "full";
    QTest::newRow("read-only file system") << "read-only";
}

void TstConditions::failedRewriteKeepsOldFile()
{
    QFETCH(QString, fault);

    const QString folder = path(QStringLiteral("small"));
    const QString name = folder + QStringLiteral("/state.dat");
    // Declared before the store, so the store is destroyed first, while the file system object
    // still exists.
    std::unique_ptr<SmallFileSystem> small;
    if (fault == QLatin1String("size limit")) {
        QVERIFY(QDir().mkpath(folder));
    } else {
        small.reset(new SmallFileSystem(folder));
        if (!small->isMounted())
            QSKIP("this user may not mount a file system; the size limit row covers the fault");
    }
    // Written before the fault is set up, since afterwards there would be no room or no right to
    // write it.
    writeFile(name, Journal);
    if (fault == QLatin1String("full"))
        QVERIFY(small->fill());
    if (fault == QLatin1String("read-only"))
        QVERIFY(small->makeReadOnly());

    Conditions store;
    // Qt Test also fails the test if this message does not appear, so the failed rewrite must be
    // reported.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Can not rewrite \\[")));
    {
        // The limit holds only for the load. At 8 bytes not even the first line of 16 fits, and
        // the scope lifts it before the test's own checks.
        std::unique_ptr<FileSizeLimit> limit;
        if (fault == QLatin1String("size limit"))
            limit.reset(new FileSizeLimit(8));
        store.load(name);
    }
    QCOMPARE(contents(name), Journal);
    QStringList left = QDir(folder).entryList(QDir::Files);
    // A file of this name does not count as something the store left behind.
    left.removeAll(QStringLiteral("filler"));
    QCOMPARE(left, QStringList{"state.dat"});
    // The values were read before the rewrite failed, so they must be available all the same.
    QCOMPARE(store.value(QStringLiteral("ActiveF3")), QStringLiteral("InActive"));
    QCOMPARE(store.value(QStringLiteral("ActiveF1")), QStringLiteral("Active"));
}

// A change that does not fit is not written at all, so the journal still reads as before it.
void TstConditions::changeOnFullDiskLeavesWholeLines()
{
    writeFile(path(), Compact);
    Conditions store;
    store.load(path());
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Can not append to \\[")));
    {
        // Compact is 34 bytes, so the limit is 39, while the new line needs 16 more. Only 5 of
        // them would fit, which would leave the torn line "Activ" at the end.
        FileSizeLimit limit(Compact.size() + 5);
        store.setValue(QStringLiteral("ActiveF2"), QStringLiteral("Active"));
    }
    QCOMPARE(contents(path()), Compact);
    // With the limit gone the same store must append again, and the new line must follow Compact
    // directly, with no trace of the failed one.
    store.setValue(QStringLiteral("ActiveF4"), QStringLiteral("Active"));
    QCOMPARE(contents(path()), Compact + "ActiveF4\tActive\n");
}

// Files and strings need no window system, so a main without a GUI is enough.
QTEST_GUILESS_MAIN(TstConditions)
#include "tst_conditions.moc"
