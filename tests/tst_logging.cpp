/*
 * Checks the station's logging categories: their names, which of them are quiet without a rule,
 * how filter rules change that, and that a message from ProgramFile::read() comes out under its
 * category. Filter rules belong to the whole process, so cleanup() clears them after each test
 * function and each data row. The message test also swaps the process's message handler and puts
 * it back before it checks anything.
 */
#include "base/logging.h"
#include "core/programfile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <iterator>

namespace {

using Category = const QLoggingCategory &(*)();
// The order must match the names in categories_data(), whose rows carry an index into this array.
const Category Categories[] = {lcBus,   lcPoll,  lcRamp, lcShutter, lcProgram, lcSettings,
                               lcChart, lcStore, lcSim,  lcRecord,  lcAlarm,   lcMqtt};

struct Line
{
    QString category;
    QString text;
};
QVector<Line> lines;
QtMessageHandler previousHandler = nullptr;

// Keeps debug messages and passes the rest to the handler that was there before, so a warning
// raised during the capture still shows in the test output.
void keepDebugLines(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtDebugMsg)
        lines.append({QString::fromLatin1(context.category), text});
    else
        previousHandler(type, context, text);
}

} // namespace

class TestLogging : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void categories_data();
    void categories();
    void rules_data();
    void rules();
    void quietLinesShown();
    void lineKeepsItsText();
};

void TestLogging::cleanup()
{
    // An empty string drops the rules set before; a debug=false left over could fail the next test
    // that expects the defaults.
    QLoggingCategory::setFilterRules(QString());
}

void TestLogging::categories_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("quiet");
    const QStringList names = {"kovrel.bus",     "kovrel.poll",    "kovrel.ramp",
                               "kovrel.shutter", "kovrel.program", "kovrel.settings",
                               "kovrel.chart",   "kovrel.store",   "kovrel.sim",
                               "kovrel.record",  "kovrel.alarm",   "kovrel.mqtt"};
    // A line at every poll cycle or command.
    const QStringList quiet = {"kovrel.bus", "kovrel.poll", "kovrel.ramp", "kovrel.shutter"};
    // A failing check here ends the function before rows are added, so an index past the end of
    // Categories does not reach categories().
    QCOMPARE(int(std::size(Categories)), names.size());
    QCOMPARE(Logging::quietCategories(), quiet);
    for (int i = 0; i < names.size(); ++i)
        QTest::newRow(qPrintable(names[i])) << i << names[i] << quiet.contains(names[i]);
}

// Without a rule a quiet category writes no debug line; the others do, as the lines did
// before they had categories. Warnings always come through.
void TestLogging::categories()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(bool, quiet);
    const QLoggingCategory &category = Categories[index]();
    QCOMPARE(QString::fromLatin1(category.categoryName()), name);
    QCOMPARE(category.isDebugEnabled(), !quiet);
    QVERIFY(category.isWarningEnabled());
}

void TestLogging::rules_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QStringList>("enabled");
    QTest::newRow("none") << QString() << QStringList{"kovrel.program"};
    QTest::newRow("the poll too") << "kovrel.poll.debug=true"
                                  << QStringList{"kovrel.poll", "kovrel.program"};
    // The last matching rule wins: the first line turns all three tested categories off, the
    // second turns the poll back on. In the opposite order the wildcard would leave none enabled.
    QTest::newRow("only the poll")
        << "kovrel.*.debug=false\nkovrel.poll.debug=true" << QStringList{"kovrel.poll"};
    QTest::newRow("everything") << "kovrel.*.debug=true"
                                << QStringList{"kovrel.bus", "kovrel.poll", "kovrel.program"};
}

void TestLogging::rules()
{
    QFETCH(QString, rules);
    QFETCH(QStringList, enabled);
    QLoggingCategory::setFilterRules(rules);
    for (Category category : {lcBus, lcPoll, lcProgram}) {
        const QString name = QString::fromLatin1(category().categoryName());
        QCOMPARE(category().isDebugEnabled(), enabled.contains(name));
    }
}

// The setting log/debug: every quiet category's debug lines on, the others as they were.
void TestLogging::quietLinesShown()
{
    Logging::showQuietLines();
    for (Category category : Categories)
        QVERIFY2(category().isDebugEnabled(), category().categoryName());
}

// A station line comes under its category with the text it always had.
void TestLogging::lineKeepsItsText()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.dat"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // One character over MaxLineChars, so the reader meets a line that is too long and writes its
    // message.
    file.write(QByteArray(ProgramFile::MaxLineChars + 1, 'x') + '\n');
    file.close();

    lines.clear();
    previousHandler = qInstallMessageHandler(keepDebugLines);
    QVector<ProgramFile::Row> rows;
    const bool read = ProgramFile::read(path, 10, &rows);
    // The second read meets the same long line with the category off, so lines still holds one
    // entry, from the first read.
    QLoggingCategory::setFilterRules(QStringLiteral("kovrel.program.debug=false"));
    ProgramFile::read(path, 10, &rows);
    // Put back before the checks, since a failing QCOMPARE returns at once and would leave
    // keepDebugLines installed.
    qInstallMessageHandler(previousHandler);

    QVERIFY(read);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].category, QStringLiteral("kovrel.program"));
    QCOMPARE(lines[0].text, QStringLiteral("Program file \"%1\" has a line longer than 4096 "
                                           "characters; the line is not read")
                                .arg(path));
}

QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
