/*
 * Checks how program files are written and read, first line by line through formatLine and
 * parseLine, then with whole files through the station's save and load slots and its file dialogs.
 * The file tests put a file into the station's work folder or let the station save one, then
 * compare file contents or the shown table. Further tests cover sources that are not regular
 * files, input beyond the size bounds, and saves that cannot finish, where the old data has to
 * survive. Messages expected from the station are registered before the call that causes them.
 */
#include "faultyfiles.h"
#include "teststation.h"

#include <QFile>
#include <QFileDialog>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Host = QStringLiteral("127.0.2.21");
// The 19 fields after the line number: nine temperatures, seven shutters, the time, the group
// marker and the count. With the number in front, the time is field 17, the group 18 and the count
// 19.
const QString NewRowFields =
    QStringLiteral("0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t---NoGroup---\t1");

// The line of a new row, written at index.
QString newRowLine(int index)
{
    return QString::number(index) + QLatin1Char('\t') + NewRowFields;
}

// Line ends are stripped, and text mode hides a carriage return, so a test that cares about line
// ends has to use fileBytes(). An unreadable file gives one marker line, which then shows up in
// the failed comparison.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("<cannot read>")};
    QStringList lines;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line))
        lines << line;
    return lines;
}

// The file is closed when the function returns, so the bytes are written out before the station
// opens it. QVERIFY and QCOMPARE need a function returning void, and a failure leaves only this
// function.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<cannot read>");
}

void markAll(TestStation &station)
{
    // Label and number together repeat only every 12 rows, so neighbouring rows differ.
    for (int i = 0; i < TestStation::ProgramRows; ++i)
        station.mark(i, QStringLiteral("G%1").arg(i % 3), i % 4);
}

// Finds the button by its object name at any depth below the window, and gives null if there is
// none.
QToolButton *button(MBEMain *w, const char *name)
{
    return w->findChild<QToolButton *>(QLatin1String(name));
}

// Call it before the action. The text must match exactly, and QTest fails the test if the message
// does not arrive, so this also checks that the refusal is reported.
void ignoreCannotOpen(const QString &path)
{
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("Can not open [ \"%1\" ]").arg(path)));
}

} // namespace

class TestProgramFile : public QObject
{
    Q_OBJECT
private slots:
    // The line format on its own.
    void newRowLineWritten();
    // QTest runs a slot ending in _data first, then the slot of the same name once for each row of
    // data.
    void lineRead_data();
    void lineRead();
    void lineNotUsable_data();
    void lineNotUsable();
    void writtenLinesReadBack();
    // Saving and loading the table.
    void newTableRoundTrip();
    void markedTableRoundTrip();
    void groupsAndCounts_data();
    void groupsAndCounts();
    void timesWrittenInShortNotation();
    void typedTextsSurvive();
    void shutterFields();
    void usableLinesFillFromTheTop();
    void moreThanTheTableHolds();
    void windowsLineEnds();
    void unreadableFileChangesNothing_data();
    void unreadableFileChangesNothing();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void saveWhereNothingBeside_data();
    void saveWhereNothingBeside();
    void saveOnFullDiskKeepsOldFile();
    void notRegularFilesRefused_data();
    void notRegularFilesRefused();
    void readingIsBounded_data();
    void readingIsBounded();
    void dialogs();
    void dialogFirstShownInProgramFolder_data();
    void dialogFirstShownInProgramFolder();
};

void TestProgramFile::newRowLineWritten()
{
    // The index goes only into the first field; everything after it comes from the row.
    QCOMPARE(ProgramFile::formatLine(5, TestStation::newRow()), newRowLine(5));
}

void TestProgramFile::lineRead_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("temps");
    QTest::addColumn<QString>("shutters");
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("times");

    // Fields 1 to 9 are the temperatures, kept as text, so "abc" and "-1" come back unchanged.
    // Field 0, the line number, has no column because no result depends on it.
    const QStringList zeros = QStringLiteral("0 0 0 0 0 0 0 0 0").split(QLatin1Char(' '));
    const QStringList mixed{"350", "0", "abc", "0", "0", "0", "0", "600", "-1"};
    QTest::newRow("new row") << newRowLine(5) << zeros << "0000000" << 0.0 << "" << 1;
    // Without the 19 TABs, a run of blanks counts as one separator, so the double blank after -1
    // does not make an empty field.
    QTest::newRow("blanks between fields") << "3 350 0 abc 0 0 0 0 600 -1  1 0 1 0 0 0 1  10 A 3"
                                           << mixed << "1010001" << 10.0 << "A" << 3;
    QTest::newRow("tabs") << "3\t350\t0\tabc\t0\t0\t0\t0\t600\t-1\t1\t0\t1\t0\t0\t0\t1\t10\tA\t3"
                          << mixed << "1010001" << 10.0 << "A" << 3;
    // With exactly 19 TABs the line is split at TABs only, and each field then loses the blanks
    // and the carriage return at its ends.
    QTest::newRow("tab fields trimmed")
        << "3\t 350 \t0\tabc\t0\t0\t0\t0\t600\t-1\t1 \t0\t1\t0\t0\t0\t1\t 10\t A \t3\r" << mixed
        << "1010001" << 10.0 << "A" << 3;
    // The blank stays inside the label because only TABs separate the fields here.
    QTest::newRow("group with a blank") << "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t5\t"
                                           "Layer A\t2"
                                        << zeros << "0000000" << 5.0 << "Layer A" << 2;
    // Two TABs in a row enclose an empty field. As the line has exactly 19 TABs, the first and the
    // ninth temperature are read as empty texts and nothing shifts.
    QTest::newRow("empty temperature")
        << "0\t\t0\t0\t0\t0\t0\t0\t0\t\t0\t0\t0\t0\t0\t0\t0\t5\t---NoGroup---\t1"
        << QStringList{"", "0", "0", "0", "0", "0", "0", "0", ""} << "0000000" << 5.0 << "" << 1;
    // Split at blanks, "Layer" becomes field 18 and "A" field 19. "A" is no integer, so the count
    // is 0, and the "2" is a surplus field that is ignored.
    QTest::newRow("group with a blank without tabs shifts")
        << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 5 Layer A 2" << zeros << "0000000" << 5.0 << "Layer"
        << 0;
    // This line has 21 TABs and so is read by white space. The first 20 fields count and the rest
    // is dropped.
    QTest::newRow("more than 20 fields")
        << newRowLine(1) + "\textra\t9" << zeros << "0000000" << 0.0 << "" << 1;
    // A shutter is open when its field reads as the integer 1. So 01, +1 and 1 open the last
    // three, while 2, 1.0, -1 and x leave the first four closed.
    QTest::newRow("shutter flags other than 1")
        << "0 0 0 0 0 0 0 0 0 0 2 1.0 -1 x 01 +1 1 1 ---NoGroup--- 1" << zeros << "0000111" << 1.0
        << "" << 1;
    QTest::newRow("short times") << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1e+06 g 1" << zeros
                                 << "0000000" << 1e6 << "g" << 1;
    QTest::newRow("half") << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5 g 1" << zeros << "0000000"
                          << 0.5 << "g" << 1;
    // Unreadable numbers do not make the line unusable: "soon" gives time 0, and 2.5, not being an
    // integer, gives count 0.
    QTest::newRow("time and count not numbers")
        << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 soon g 2.5" << zeros << "0000000" << 0.0 << "g" << 0;
    QTest::newRow("time not finite")
        << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 nan g 1" << zeros << "0000000" << 0.0 << "g" << 1;
    // Hand-edited lines whose TABs are not the 19 the station writes read by white space.
    const QString ga = QStringLiteral("0\t0\t900\t0\t0\t0\t0\t0\t0\t0\t0\t1\t0\t0\t0\t0\t0"
                                      "\t1800\tGa\t1");
    // In the line ga the second temperature is 900 and the second shutter is open, so a shift by
    // one field would show in both.
    const QStringList gaTemps{"0", "900", "0", "0", "0", "0", "0", "0", "0"};
    // The extra TAB makes 20. Split at TABs, the line would start with an empty field and every
    // value would move one place to the right.
    QTest::newRow("leading tab") << "\t" + ga << gaTemps << "0100000" << 1800.0 << "Ga" << 1;
    QTest::newRow("two tabs in a row") << QString(ga).replace("\t900\t", "\t900\t\t") << gaTemps
                                       << "0100000" << 1800.0 << "Ga" << 1;
    // Here only 18 TABs are left, one too few for the TAB format, yet white space still yields all
    // 20 fields.
    QTest::newRow("a blank where a tab was")
        << QString(ga).replace("\t900\t", " 900\t") << gaTemps << "0100000" << 1800.0 << "Ga" << 1;
    // Only the exact spelling ---NoGroup--- stands for an empty group.
    QTest::newRow("marker in other case is a label")
        << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 ---nogroup--- 1" << zeros << "0000000" << 1.0
        << "---nogroup---" << 1;
}

void TestProgramFile::lineRead()
{
    QFETCH(QString, line);
    QFETCH(QStringList, temps);
    QFETCH(QString, shutters);
    QFETCH(double, time);
    QFETCH(QString, group);
    QFETCH(int, times);

    ProgramFile::Row row;
    QVERIFY(ProgramFile::parseLine(line, &row));
    QCOMPARE(row.temps, temps);
    // Collected into one string so that a failure shows all seven shutters at once.
    QString flags;
    for (bool open : qAsConst(row.shutters))
        flags += open ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(flags, shutters);
    QCOMPARE(row.time, time);
    QCOMPARE(row.group, group);
    QCOMPARE(row.times, times);
}

void TestProgramFile::lineNotUsable_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   \r";
    // The 19 TABs give the right number of fields, but a line with nothing in any of them is still
    // refused.
    QTest::newRow("tabs only") << QString(19, QLatin1Char('\t'));
    QTest::newRow("19 fields") << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 1";
    // The two blanks count as one separator, so the empty group vanishes and only 19 fields
    // remain. This is why an empty group is written as a marker.
    QTest::newRow("empty group without tabs") << "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1  1";
    // 18 TABs lead to reading by white space, which finds 19 fields as well, so neither way gives
    // a full line.
    QTest::newRow("19 tab fields") << "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t1\t1";
    QTest::newRow("text") << "This is not a program.";
}

void TestProgramFile::lineNotUsable()
{
    QFETCH(QString, line);
    ProgramFile::Row row = TestStation::newRow();
    // Set beforehand to show that a refused line leaves the caller's row as it was.
    row.group = QStringLiteral("untouched");
    QVERIFY(!ProgramFile::parseLine(line, &row));
    QCOMPARE(row.group, QStringLiteral("untouched"));
}

void TestProgramFile::writtenLinesReadBack()
{
    // Texts as an operator types them, without blanks at their ends (those are trimmed).
    const QStringList pieces{"0", "350", "-1", "abc", "1.5e3", "Layer A", "x  y", "", "#"};
    // The fixed seed gives the same 300 rows on every run, so a failure can be repeated.
    QRandomGenerator random(77);
    for (int n = 0; n < 300; ++n) {
        ProgramFile::Row row;
        for (int j = 0; j < ProgramFile::TempFields; ++j)
            row.temps << pieces[random.bounded(pieces.size())];
        for (int k = 0; k < ProgramFile::ShutterFields; ++k)
            row.shutters << (random.bounded(2) == 1);
        // The upper bound is exclusive, so the times run from -0.5 to 499.75 in steps of a
        // quarter. They are exact in binary and have at most five significant digits, so writing
        // them briefly loses nothing.
        row.time = random.bounded(-2, 2000) / 4.0;
        row.group = pieces[random.bounded(pieces.size())];
        row.times = random.bounded(-1, 5);
        const QString line = ProgramFile::formatLine(n, row);
        // Holds for empty texts and labels with blanks too. With any other number of TABs,
        // parseLine would split at white space and "x  y" would fall apart.
        QCOMPARE(line.count(QLatin1Char('\t')), ProgramFile::Fields - 1);
        ProgramFile::Row back;
        QVERIFY(ProgramFile::parseLine(line, &back));
        QCOMPARE(back.temps, row.temps);
        QCOMPARE(back.shutters, row.shutters);
        QCOMPARE(back.time, row.time);
        QCOMPARE(back.group, row.group);
        QCOMPARE(back.times, row.times);
    }

    // A TAB or line end typed into a text becomes a blank rather than a field of its own.
    ProgramFile::Row row = TestStation::newRow();
    // Kept as it is, the TAB would make a twentieth separator, and the line end in the label would
    // split the row into two lines.
    row.temps[2] = QStringLiteral("1\t2");
    row.group = QStringLiteral("a\tb\nc");
    ProgramFile::Row back;
    QVERIFY(ProgramFile::parseLine(ProgramFile::formatLine(0, row), &back));
    QCOMPARE(back.temps[2], QStringLiteral("1 2"));
    QCOMPARE(back.group, QStringLiteral("a b c"));
}

void TestProgramFile::newTableRoundTrip()
{
    TestStation station(Host);
    const QString path = station.path("new.dat");
    station.call("APSaveProg", path);
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), TestStation::ProgramRows);
    for (int r = 0; r < lines.size(); ++r)
        QCOMPARE(lines[r], newRowLine(r));
    // Checks the bytes because readLines() cannot tell whether the last line is ended, or whether
    // a carriage return precedes the line feed.
    QVERIFY(fileBytes(path).endsWith("---NoGroup---\t1\n"));

    // Marks every row first, so that the load has to overwrite all of them to give a new table.
    markAll(station);
    station.call("APLoadProg", path);
    const QVector<TestStation::Shown> fresh(TestStation::ProgramRows,
                                            TestStation::shown(TestStation::newRow()));
    QVERIFY(station.table() == fresh);
}

void TestProgramFile::markedTableRoundTrip()
{
    TestStation station(Host);
    markAll(station);
    const QVector<TestStation::Shown> before = station.table();
    const QString path = station.path("marked.dat");
    station.call("APSaveProg", path);
    // Clears the table between saving and loading, so the marks can only come back from the file.
    QTest::mouseClick(button(station.w, "ProgClear"), Qt::LeftButton);
    station.call("APLoadProg", path);
    const QVector<TestStation::Shown> after = station.table();
    for (int k = 0; k < before.size(); ++k)
        QVERIFY2(after[k] == before[k], qPrintable(QStringLiteral("step %1").arg(k + 1)));
}

void TestProgramFile::groupsAndCounts_data()
{
    // The columns go in pairs: what is typed, what fields 18 and 19 of the file hold, and what the
    // row shows after loading.
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("times");
    QTest::addColumn<QString>("groupField");
    QTest::addColumn<QString>("timesField");
    QTest::addColumn<QString>("groupBack");
    QTest::addColumn<QString>("timesBack");
    QTest::newRow("label and count") << "A"
                                     << "3"
                                     << "A"
                                     << "3"
                                     << "A"
                                     << "3";
    QTest::newRow("empty label and count") << ""
                                           << "3"
                                           << "---NoGroup---"
                                           << "3"
                                           << ""
                                           << "3";
    // A label of blanks counts as empty, so it is saved as the marker and comes back as an empty
    // text rather than as three blanks.
    QTest::newRow("blank label") << "   "
                                 << "1"
                                 << "---NoGroup---"
                                 << "1"
                                 << ""
                                 << "1";
    QTest::newRow("label with a blank") << "Layer A"
                                        << "2"
                                        << "Layer A"
                                        << "2"
                                        << "Layer A"
                                        << "2";
    QTest::newRow("count not an integer") << "A"
                                          << "2.5"
                                          << "A"
                                          << "0"
                                          << "A"
                                          << "0";
}

void TestProgramFile::groupsAndCounts()
{
    QFETCH(QString, group);
    QFETCH(QString, times);
    QFETCH(QString, groupField);
    QFETCH(QString, timesField);
    QFETCH(QString, groupBack);
    QFETCH(QString, timesBack);

    TestStation station(Host);
    station.w->ProgLines[0]->SetGroup(group);
    station.w->ProgLines[0]->TimesEdit->setText(times);
    const QString path = station.path("groups.dat");
    station.call("APSaveProg", path);
    // If the file has no lines, value(0) gives an empty string, and the check of the field count
    // fails before fields[18] is reached.
    const QStringList fields = readLines(path).value(0).split(QLatin1Char('\t'));
    QCOMPARE(fields.size(), ProgramFile::Fields);
    QCOMPARE(fields[18], groupField);
    QCOMPARE(fields[19], timesField);

    // Puts another label in place so that the expected one can only come from the file.
    station.w->ProgLines[0]->SetGroup(QStringLiteral("other"));
    station.call("APLoadProg", path);
    QCOMPARE(station.w->ProgLines[0]->Group(), groupBack);
    QCOMPARE(station.w->ProgLines[0]->TimesEdit->text(), timesBack);
}

void TestProgramFile::timesWrittenInShortNotation()
{
    TestStation station(Host);
    // The time is saved as a number, not as typed: 1e6 becomes 1e+06, "ten" becomes 0 and "90.00"
    // becomes 90. Loading then shows the same short texts.
    station.w->ProgLines[0]->SetTime(0.5);
    station.w->ProgLines[1]->SetTime(1e6);
    station.w->ProgLines[2]->TimeEdit->setText(QStringLiteral("ten"));
    station.w->ProgLines[3]->TimeEdit->setText(QStringLiteral("90.00"));
    const QString path = station.path("times.dat");
    station.call("APSaveProg", path);
    const QStringList lines = readLines(path);
    const QStringList expected{"0.5", "1e+06", "0", "90"};
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(lines.value(r).split(QLatin1Char('\t')).value(17), expected[r]);

    station.call("APLoadProg", path);
    for (int r = 0; r < expected.size(); ++r)
        QCOMPARE(station.w->ProgLines[r]->TimeEdit->text(), expected[r]);
}

void TestProgramFile::typedTextsSurvive()
{
    TestStation station(Host);
    aLine *line = station.w->ProgLines[0];
    line->SetTempText(0, QString());
    // The blank inside this temperature survives only because a written line is split at TABs. By
    // white space it would become two fields and push the rest along.
    line->SetTempText(4, QStringLiteral("35 0"));
    line->SetTempText(8, QStringLiteral("abc"));
    line->SetGroup(QStringLiteral("Layer A"));
    line->SetTime(12);
    line->SetTimes(2);
    const TestStation::Shown typed = TestStation::shown(line);
    const QString path = station.path("typed.dat");
    station.call("APSaveProg", path);
    QTest::mouseClick(button(station.w, "ProgClear"), Qt::LeftButton);
    station.call("APLoadProg", path);
    QVERIFY(TestStation::shown(line) == typed);
    QVERIFY(TestStation::shown(station.w->ProgLines[1]) ==
            TestStation::shown(TestStation::newRow()));
}

void TestProgramFile::shutterFields()
{
    TestStation station(Host);
    const QString path = station.path("shutters.dat");
    // The shutter fields are 2, 1, 0, 1, x, 1 and -1, so only the second, fourth and sixth open.
    writeFile(path, "0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t2\t1\t0\t1\tx\t1\t-1\t5\tA\t1\n");
    // Opened beforehand to show that loading also closes a shutter, in its state and in the
    // button's text.
    station.w->ProgLines[0]->SetState(0, true);
    station.call("APLoadProg", path);
    const QVector<bool> expected{false, true, false, true, false, true, false};
    QCOMPARE(TestStation::shown(station.w->ProgLines[0]).shutters, expected);
    QCOMPARE(station.w->ProgLines[0]->ShutterButtons[0]->text(), QStringLiteral("Off"));
    QCOMPARE(station.w->ProgLines[0]->ShutterButtons[1]->text(), QStringLiteral("On"));
}

void TestProgramFile::usableLinesFillFromTheTop()
{
    TestStation station(Host);
    markAll(station);
    const QString path = station.path("three.dat");
    // The three usable lines fill rows 0 to 2 in file order. Their leading numbers 7, 7 and 0 do
    // not choose the row, skipped lines leave no gap, and the last line counts although no line
    // end follows it.
    writeFile(path, "7 350 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 10 A 3\n"
                    "\n"
                    "a line of no use\n"
                    "7 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 20 A 3\n"
                    "   \n"
                    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1 -1 ---NoGroup--- 1");
    station.call("APLoadProg", path);
    const QVector<TestStation::Shown> t = station.table();
    QCOMPARE(t[0].temps.value(0), QStringLiteral("350"));
    QCOMPARE(t[0].time, QStringLiteral("10"));
    QCOMPARE(t[1].time, QStringLiteral("20"));
    QCOMPARE(t[1].group, QStringLiteral("A"));
    QCOMPARE(t[2].time, QStringLiteral("-1"));
    QCOMPARE(t[2].shutters.value(6), true);
    // The rows below were marked before, so loading a short file must reset them to new rows
    // instead of leaving the old steps.
    for (int k = 3; k < t.size(); ++k)
        QVERIFY2(t[k] == TestStation::shown(TestStation::newRow()),
                 qPrintable(QStringLiteral("step %1").arg(k + 1)));
    // Loading leaves the step numbers alone.
    QCOMPARE(station.w->ProgLines[0]->StepLabel->text(), QStringLiteral("1"));
}

void TestProgramFile::moreThanTheTableHolds()
{
    TestStation station(Host);
    QByteArray text;
    // Line r has the time r + 1, so the table must end with 200 and the times 201 to 205 are
    // dropped with a message.
    for (int r = 0; r < 205; ++r)
        text += QByteArray::number(r) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 " +
                QByteArray::number(r + 1) + " g 1\n";
    const QString path = station.path("long.dat");
    writeFile(path, text);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("more than 200 usable lines"));
    station.call("APLoadProg", path);
    QCOMPARE(station.w->ProgLines[0]->TimeEdit->text(), QStringLiteral("1"));
    QCOMPARE(station.w->ProgLines[199]->TimeEdit->text(), QStringLiteral("200"));
}

void TestProgramFile::windowsLineEnds()
{
    TestStation station(Host);
    const QString path = station.path("crlf.dat");
    // The time is the 0 directly before the marker, so this replacement changes only the time, to
    // 5 and 6.
    writeFile(path, (newRowLine(0).replace("\t0\t---", "\t5\t---") + "\r\n" +
                     newRowLine(1).replace("\t0\t---", "\t6\t---") + "\r\n")
                        .toLatin1());
    station.call("APLoadProg", path);
    QCOMPARE(station.w->ProgLines[0]->TimeEdit->text(), QStringLiteral("5"));
    QCOMPARE(station.w->ProgLines[1]->TimeEdit->text(), QStringLiteral("6"));
    // The count is the field next to the carriage return. If that were left on, the text could not
    // be told apart from a bad number by its value alone, so 1 is checked here.
    QCOMPARE(station.w->ProgLines[1]->TimesEdit->text(), QStringLiteral("1"));
    QCOMPARE(station.w->ProgLines[2]->TimeEdit->text(), QStringLiteral("0"));
}

void TestProgramFile::unreadableFileChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing") << "no such file.dat";
    QTest::newRow("a folder") << "folder.dat";
    // Opening a FIFO for reading normally blocks until a writer appears, so the refusal has to
    // come before such an open, or the test would hang.
    QTest::newRow("a FIFO") << "fifo.dat";
    // The link itself looks like an ordinary name in the folder, so the check has to look at what
    // it points to. Reading /dev/zero would never end.
    QTest::newRow("a link to /dev/zero") << "zero.dat";
    QTest::newRow("/dev/urandom") << "/dev/urandom";
}

void TestProgramFile::unreadableFileChangesNothing()
{
    QFETCH(QString, name);
    TestStation station(Host);
    QVERIFY(QDir(station.work.path()).mkdir("folder.dat"));
    QCOMPARE(::mkfifo(qPrintable(station.path("fifo.dat")), 0600), 0);
    QVERIFY(QFile::link("/dev/zero", station.path("zero.dat")));
    markAll(station);
    const QVector<TestStation::Shown> before = station.table();
    const QString path = QDir::isAbsolutePath(name) ? name : station.path(name);
    ignoreCannotOpen(path);
    station.call("APLoadProg", path);
    // The table must not even be cleared, which means the file has to be accepted before any row
    // is touched.
    QVERIFY(station.table() == before);
}

// What --run-program is given is read as Load reads it; a program is started only from a file.
void TestProgramFile::notRegularFilesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("a FIFO") << "fifo.dat";
    QTest::newRow("a link to /dev/zero") << "zero.dat";
    QTest::newRow("/dev/urandom") << "/dev/urandom";
}

void TestProgramFile::notRegularFilesRefused()
{
    QFETCH(QString, name);
    TestStation station(Host);
    QCOMPARE(::mkfifo(qPrintable(station.path("fifo.dat")), 0600), 0);
    QVERIFY(QFile::link("/dev/zero", station.path("zero.dat")));
    const QString path = QDir::isAbsolutePath(name) ? name : station.path(name);
    ignoreCannotOpen(path);
    // A refused file must give false and must also leave the station not running.
    QVERIFY(!station.w->RunProgramFile(path));
    QVERIFY(!station.w->ProgRunning);
}

void TestProgramFile::readingIsBounded_data()
{
    // The tail follows three good lines, and sparseTo, if above 0, is the size the file is then
    // stretched to. The column fourthTime is the time expected in row 3, the first one after the
    // good lines.
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<qint64>("sparseTo");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("fourthTime");
    // Sparse: 1.2 GB on record, nothing on disk, written at once.
    QTest::newRow("1.2 GB without a line break")
        << QByteArray() << qint64(1200) * 1000 * 1000 << "has more than 1048576 bytes"
        << "0";
    // One character over the bound. The reader has to skip this line up to its end and go on, so
    // the next line, with time 42, lands in the fourth row.
    QTest::newRow("a line longer than the bound")
        << QByteArray(ProgramFile::MaxLineChars + 1, '7') + "\n" +
               newRowLine(9).replace("\t0\t---", "\t42\t---").toLatin1() + "\n"
        << qint64(0) << "has a line longer than 4096 characters"
        << "42";
}

void TestProgramFile::readingIsBounded()
{
    QFETCH(QByteArray, tail);
    QFETCH(qint64, sparseTo);
    QFETCH(QString, message);
    QFETCH(QString, fourthTime);
    TestStation station(Host);
    const QString path = station.path("big.dat");
    QByteArray head;
    for (int r = 0; r < 3; ++r)
        head += QByteArray::number(r) + " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 " +
                QByteArray::number(r + 1) + " g 1\n";
    writeFile(path, head + tail);
    // Growing a file this way fills it with zero bytes, so no line break follows the three good
    // lines.
    if (sparseTo > 0)
        QVERIFY(QFile::resize(path, sparseTo));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(message));
    station.call("APLoadProg", path);
    // Reaching a bound does not discard what came before: the three good lines stay loaded, and
    // the rows after the last usable line are new.
    QCOMPARE(station.w->ProgLines[2]->TimeEdit->text(), QStringLiteral("3"));
    QCOMPARE(station.w->ProgLines[3]->TimeEdit->text(), fourthTime);
    QCOMPARE(station.w->ProgLines[4]->TimeEdit->text(), QStringLiteral("0"));
}

void TestProgramFile::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("a folder") << "folder.dat";
    QTest::newRow("in a missing folder") << "missing/prog.dat";
}

void TestProgramFile::failedSaveKeepsOldFile()
{
    QFETCH(QString, target);
    TestStation station(Host);
    QVERIFY(QDir(station.work.path()).mkdir("folder.dat"));
    // A file inside the folder shows that the folder was neither emptied nor replaced by the
    // failed save.
    writeFile(station.path("folder.dat/inside.dat"), "old\n");
    const QString path = station.path(target);
    ignoreCannotOpen(path);
    station.call("APSaveProg", path);
    QVERIFY(QFileInfo(station.path("folder.dat")).isDir());
    QCOMPARE(fileBytes(station.path("folder.dat/inside.dat")), QByteArray("old\n"));
    // Saving must not create the missing folder on its way to failing.
    QVERIFY(!QFileInfo::exists(station.path("missing")));
}

void TestProgramFile::saveWhereNothingBeside_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("readOnlyFolder");
    // No room for the temporary name beside it: this stops root as well.
    QTest::newRow("no room for the temporary name") << QString(250, QLatin1Char('p')) << false;
    QTest::newRow("read-only folder") << "prog.dat" << true;
}

// No second file can be made beside the old one, so the save has to write into the existing file
// itself and still succeed.
void TestProgramFile::saveWhereNothingBeside()
{
    QFETCH(QString, name);
    QFETCH(bool, readOnlyFolder);
    TestStation station(Host);
    const QString folder = station.path("locked");
    QVERIFY(QDir(station.work.path()).mkdir("locked"));
    const QString path = folder + "/" + name;
    writeFile(path, "the old program\n");
    if (readOnlyFolder) {
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Root may write despite the permissions, and then this row would not test its case. The
        // permissions are restored first because QSKIP leaves the function at once.
        if (::access(qPrintable(folder), W_OK) == 0) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
            QSKIP("this user may write into read-only folders; the other row covers the case");
        }
    }
    station.call("APSaveProg", path);
    // Restored before the checks, since a failing QCOMPARE returns at once and would leave a
    // folder whose contents cannot be removed.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QStringList lines = readLines(path);
    QCOMPARE(lines.size(), TestStation::ProgramRows);
    QCOMPARE(lines[0], newRowLine(0));
    // The old name must be the only file, so no temporary file may be left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{name});
}

void TestProgramFile::saveOnFullDiskKeepsOldFile()
{
    TestStation station(Host);
    const QString path = station.path("prog.dat");
    writeFile(path, "the old program\n");
    ignoreCannotOpen(path);
    {
        // The limit gets a scope of its own so that it ends before the checks. A single new row
        // with its line end already takes 52 bytes, so a table of 200 rows goes far beyond 100.
        FileSizeLimit limit(100);
        station.call("APSaveProg", path);
    }
    QCOMPARE(fileBytes(path), QByteArray("the old program\n"));
    // The pattern also finds names that begin with prog.dat, so a temporary file left beside the
    // target would make the list longer.
    QCOMPARE(QDir(station.work.path()).entryList({"prog.dat*"}, QDir::Files),
             QStringList{"prog.dat"});
}

void TestProgramFile::dialogs()
{
    TestStation station(Host);
    MBEMain *w = station.w;
    // The folder is made when a dialog is first opened, not when the station starts.
    QVERIFY(!QFileInfo::exists(station.programDir()));

    QTest::mouseClick(button(w, "ProgSave"), Qt::LeftButton);
    QVERIFY(QFileInfo(station.programDir()).isDir());
    QCOMPARE(w->SaveDialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(w->SaveDialog->nameFilters(), QStringList{"*.dat"});
    // Without a default suffix the dialog adds nothing to a name typed without one.
    QVERIFY(w->SaveDialog->defaultSuffix().isEmpty());
    QVERIFY(w->SaveDialog->isVisible());
    QVERIFY(!w->SaveDialog->isModal());
    // Canonical paths are compared because the same folder can be reached through symbolic links
    // under different names.
    QCOMPARE(QDir(w->SaveDialog->directory()).canonicalPath(),
             QDir(station.programDir()).canonicalPath());

    w->ProgLines[0]->SetTime(42);
    const QString path = station.programDir() + "/chosen.dat";
    w->SaveDialog->selectFile(path);
    // QFileDialog declares accept() as protected, so it is called by name through the meta-object
    // system. This takes the same path as pressing the dialog's button.
    QMetaObject::invokeMethod(w->SaveDialog, "accept");
    QCOMPARE(readLines(path).value(0).split(QLatin1Char('\t')).value(17), QStringLiteral("42"));

    // Changed after saving, so that the 42 checked below can only come from the file.
    w->ProgLines[0]->SetTime(7);
    QTest::mouseClick(button(w, "ProgLoad"), Qt::LeftButton);
    QCOMPARE(w->LoadDialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(w->LoadDialog->nameFilters(), QStringList{"*.dat"});
    QVERIFY(w->LoadDialog->isVisible());
    QCOMPARE(QDir(w->LoadDialog->directory()).canonicalPath(),
             QDir(station.programDir()).canonicalPath());
    w->LoadDialog->selectFile(path);
    QMetaObject::invokeMethod(w->LoadDialog, "accept");
    QCOMPARE(w->ProgLines[0]->TimeEdit->text(), QStringLiteral("42"));

    // A dialog reopens where the operator left it.
    w->SaveDialog->setDirectory(station.work.path());
    QTest::mouseClick(button(w, "ProgSave"), Qt::LeftButton);
    QCOMPARE(QDir(w->SaveDialog->directory()).canonicalPath(),
             QDir(station.work.path()).canonicalPath());
}

void TestProgramFile::dialogFirstShownInProgramFolder_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<int>("mode");
    QTest::newRow("Load") << "ProgLoad" << int(QFileDialog::AcceptOpen);
    QTest::newRow("Save") << "ProgSave" << int(QFileDialog::AcceptSave);
}

// Whichever dialog is shown first makes the missing program folder and opens there; shown
// again it is the same dialog, where the operator left it.
void TestProgramFile::dialogFirstShownInProgramFolder()
{
    QFETCH(QString, opener);
    QFETCH(int, mode);
    TestStation station(Host);
    MBEMain *w = station.w;
    // A reference to the window's member, not a copy of the pointer, so later lines see whatever
    // dialog the click has put there.
    QFileDialog *const &dialog = mode == QFileDialog::AcceptOpen ? w->LoadDialog : w->SaveDialog;
    QVERIFY(!QFileInfo::exists(station.programDir()));

    QTest::mouseClick(button(w, qPrintable(opener)), Qt::LeftButton);
    QVERIFY(QFileInfo(station.programDir()).isDir());
    QVERIFY(dialog->isVisible());
    QCOMPARE(int(dialog->acceptMode()), mode);
    QCOMPARE(dialog->nameFilters(), QStringList{"*.dat"});
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(station.programDir()).canonicalPath());

    // Keeps the address from the first showing, to prove below that the second click shows the
    // same dialog instead of making a new one.
    QFileDialog *const shown = dialog;
    dialog->setDirectory(station.work.path());
    dialog->hide();
    QTest::mouseClick(button(w, qPrintable(opener)), Qt::LeftButton);
    QCOMPARE(dialog, shown);
    QVERIFY(dialog->isVisible());
    // The second click must not lead back to the program folder, which is only the starting place.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(station.work.path()).canonicalPath());
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
QTEST_MAIN(TestProgramFile)
#include "tst_programfile.moc"
