/*
 * Checks the row menu and the clear button of the station's program table by comparing the shown
 * table, and often the clipboard, before and after an edit. The table-driven test edits()
 * describes each expected table as ranges of former rows, so one row of data stands for all 200
 * steps. The other tests cover number conversion, clearing, undo, step labels and calls that do
 * not come from a menu. Each test builds its own station, so no clipboard or table contents carry
 * over from one to the next.
 */
#include "teststation.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QtTest>

namespace {

const QString Host = QStringLiteral("127.0.2.22");
// The values index Menu->actions() in choose(), so their order must match the order of the actions
// in a row's menu.
enum Entry
{
    Copy,
    Cut,
    PasteUp,
    PasteDown,
    Undo
};
// Sources of expected rows besides the rows of the table before the edit.
enum Source
{
    // Negative, so that neither value can be mistaken for a row index from 0 to 199.
    Clipboard = -1,
    NewRow = -2
};

// Rows from..to hold, in order, the former rows source, source + 1, ...; or the clipboard's
// or a new row's values.
struct Range
{
    // Both ends are inclusive. Row k takes former row source + k - from: with {5, 199, 4}, row 5
    // takes row 4 and row 199 takes row 198.
    int from;
    int to;
    int source;
};
using Ranges = QVector<Range>;

// Indexes start at 0 while the labels start at 1, so index 4 is step 5.
void choose(MBEMain *w, int index, Entry entry)
{
    w->ProgLines[index]->Menu->actions()[entry]->trigger();
}

void markAll(TestStation &station)
{
    // The label repeats every 4 rows and the number every 5, so the pair repeats only every 20
    // rows and a table shifted by one row cannot match.
    for (int i = 0; i < TestStation::ProgramRows; ++i)
        station.mark(i, QStringLiteral("G%1").arg(i % 4), i % 5);
}

void compareTable(const QVector<TestStation::Shown> &actual,
                  const QVector<TestStation::Shown> &expected)
{
    // QCOMPARE returns from this function on a mismatch, which keeps the loop below from indexing
    // past the shorter table.
    QCOMPARE(actual.size(), expected.size());
    for (int k = 0; k < actual.size(); ++k)
        QVERIFY2(actual[k] == expected[k], qPrintable(QStringLiteral("step %1").arg(k + 1)));
}

} // namespace

// Lets QTest keep Ranges in a data column. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Ranges)

class TestProgramEditor : public QObject
{
    Q_OBJECT
private slots:
    void edits_data();
    void edits();
    void cutThenPasteRestores();
    void copyConvertsNumbers();
    void clearKeepsClipboard();
    void clearEmptiesEveryRow();
    void undoChangesNothing();
    void stepsAndHighlightStay();
    void callsFromElsewhereIgnored();
};

void TestProgramEditor::edits_data()
{
    // A copyFrom of -1 means that nothing is copied before the edit. The clipboard column names
    // the former row expected in the clipboard afterwards, or NewRow.
    QTest::addColumn<int>("copyFrom");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("row");
    QTest::addColumn<Ranges>("expected");
    QTest::addColumn<int>("clipboard");

    QTest::newRow("copy") << -1 << int(Copy) << 7 << Ranges{{0, 199, 0}} << 7;
    // Rows 4 to 198 move down by one and the former row 199 drops off the end, since the table
    // keeps its size.
    QTest::newRow("step 3 pasted above step 5")
        << 2 << int(PasteUp) << 4 << Ranges{{0, 3, 0}, {4, 4, Clipboard}, {5, 199, 4}} << 2;
    QTest::newRow("paste above the first step")
        << 9 << int(PasteUp) << 0 << Ranges{{0, 0, Clipboard}, {1, 199, 0}} << 9;
    QTest::newRow("paste above the last step")
        << 2 << int(PasteUp) << 199 << Ranges{{0, 198, 0}, {199, 199, Clipboard}} << 2;
    QTest::newRow("paste below step 5")
        << 2 << int(PasteDown) << 4 << Ranges{{0, 4, 0}, {5, 5, Clipboard}, {6, 199, 5}} << 2;
    QTest::newRow("paste below step 199")
        << 2 << int(PasteDown) << 198 << Ranges{{0, 198, 0}, {199, 199, Clipboard}} << 2;
    // There is no row 200 to paste into, so even the last row keeps its contents.
    QTest::newRow("paste below the last step does nothing")
        << 2 << int(PasteDown) << 199 << Ranges{{0, 199, 0}} << 2;
    QTest::newRow("paste before any copy inserts a new row")
        << -1 << int(PasteUp) << 3 << Ranges{{0, 2, 0}, {3, 3, NewRow}, {4, 199, 3}} << int(NewRow);
    // Rows 1 to 199 move up to 0 to 198, a new row fills the gap at 199, and the clipboard holds
    // former row 0.
    QTest::newRow("cut the first step")
        << -1 << int(Cut) << 0 << Ranges{{0, 198, 1}, {199, 199, NewRow}} << 0;
    QTest::newRow("cut step 101") << -1 << int(Cut) << 100
                                  << Ranges{{0, 99, 0}, {100, 198, 101}, {199, 199, NewRow}} << 100;
    QTest::newRow("cut the last step")
        << -1 << int(Cut) << 199 << Ranges{{0, 198, 0}, {199, 199, NewRow}} << 199;
}

void TestProgramEditor::edits()
{
    QFETCH(int, copyFrom);
    QFETCH(int, entry);
    QFETCH(int, row);
    QFETCH(Ranges, expected);
    QFETCH(int, clipboard);

    TestStation station(Host);
    markAll(station);
    if (copyFrom >= 0)
        choose(station.w, copyFrom, Copy);
    // Taken after the preparing copy and before the edit, because the expected ranges and the
    // clipboard column both refer to this state.
    const QVector<TestStation::Shown> before = station.table();
    const TestStation::Shown fresh = TestStation::shown(TestStation::newRow());
    const TestStation::Shown clip = clipboard >= 0 ? before[clipboard] : fresh;

    choose(station.w, row, Entry(entry));

    // The ranges of a data row must cover 0 to 199 without a gap, as a row left out would be
    // compared with a default Shown.
    QVector<TestStation::Shown> want(before.size());
    for (const Range &r : expected)
        for (int k = r.from; k <= r.to; ++k)
            want[k] = r.source == Clipboard ? clip
                      : r.source == NewRow  ? fresh
                                            : before[r.source + k - r.from];
    compareTable(station.table(), want);
    QVERIFY(TestStation::shown(station.w->LineClipboard) == clip);
}

void TestProgramEditor::cutThenPasteRestores()
{
    TestStation station(Host);
    markAll(station);
    const QVector<TestStation::Shown> before = station.table();
    // The cut adds a new row at the end and the paste pushes that same row off again, so the last
    // step is restored too.
    choose(station.w, 0, Cut);
    choose(station.w, 0, PasteUp);
    compareTable(station.table(), before);
}

void TestProgramEditor::copyConvertsNumbers()
{
    TestStation station(Host);
    aLine *source = station.w->ProgLines[0];
    // Copying turns a time that is no number and a count that is no integer into 0, but keeps a
    // temperature text as typed.
    source->TimeEdit->setText(QStringLiteral("ten"));
    source->TimesEdit->setText(QStringLiteral("2.5"));
    source->SetTempText(4, QStringLiteral("abc"));
    station.w->ProgLines[1]->TimeEdit->setText(QStringLiteral("90.0"));
    station.w->ProgLines[1]->TimesEdit->setText(QStringLiteral("+3"));

    choose(station.w, 0, Copy);
    choose(station.w, 5, PasteUp);
    // The pointer is used again after the second paste, so the test relies on row objects staying
    // in place while their contents move.
    aLine *pasted = station.w->ProgLines[5];
    QCOMPARE(pasted->TimeEdit->text(), QStringLiteral("0"));
    QCOMPARE(pasted->TimesEdit->text(), QStringLiteral("0"));
    QCOMPARE(pasted->TempText(4), QStringLiteral("abc"));

    choose(station.w, 1, Copy);
    choose(station.w, 5, PasteUp);
    QCOMPARE(pasted->TimeEdit->text(), QStringLiteral("90"));
    QCOMPARE(pasted->TimesEdit->text(), QStringLiteral("3"));
}

void TestProgramEditor::clearKeepsClipboard()
{
    TestStation station(Host);
    markAll(station);
    const TestStation::Shown copied = TestStation::shown(station.w->ProgLines[5]);
    choose(station.w, 5, Copy);
    QTest::mouseClick(station.w->findChild<QToolButton *>(QStringLiteral("ProgClear")),
                      Qt::LeftButton);
    QVERIFY(TestStation::shown(station.w->LineClipboard) == copied);
    choose(station.w, 0, PasteUp);
    QVERIFY(TestStation::shown(station.w->ProgLines[0]) == copied);
}

void TestProgramEditor::clearEmptiesEveryRow()
{
    TestStation station(Host);
    markAll(station);
    QTest::mouseClick(station.w->findChild<QToolButton *>(QStringLiteral("ProgClear")),
                      Qt::LeftButton);
    const QVector<TestStation::Shown> fresh(TestStation::ProgramRows,
                                            TestStation::shown(TestStation::newRow()));
    compareTable(station.table(), fresh);
    for (aLine *line : qAsConst(station.w->ProgLines))
        for (QToolButton *button : qAsConst(line->ShutterButtons))
            QCOMPARE(button->text(), QStringLiteral("Off"));
}

void TestProgramEditor::undoChangesNothing()
{
    TestStation station(Host);
    markAll(station);
    const QVector<TestStation::Shown> before = station.table();
    // Has to be registered before the action runs. QTest also fails the test if the message never
    // comes.
    QTest::ignoreMessage(QtDebugMsg, "undo");
    choose(station.w, 17, Undo);
    compareTable(station.table(), before);
}

void TestProgramEditor::stepsAndHighlightStay()
{
    TestStation station(Host);
    markAll(station);
    // The highlight belongs to the position, so it must stay on index 3 while the edits move
    // contents through that row.
    station.w->ProgLines[3]->Highlight(true);
    choose(station.w, 0, Cut);
    choose(station.w, 1, PasteUp);
    choose(station.w, 2, PasteDown);
    choose(station.w, 3, Copy);
    for (int k = 0; k < TestStation::ProgramRows; ++k) {
        QCOMPARE(station.w->ProgLines[k]->StepLabel->text(), QString::number(k + 1));
        QCOMPARE(station.w->ProgLines[k]->StepLabel->styleSheet().isEmpty(), k != 3);
    }
}

void TestProgramEditor::callsFromElsewhereIgnored()
{
    TestStation station(Host);
    markAll(station);
    const QVector<TestStation::Shown> before = station.table();
    // Calls the slots by name, with no row's menu behind the call.
    for (const char *slot : {"APCopy", "APCut", "APPasteUp", "APPasteDown"})
        station.call(slot);
    compareTable(station.table(), before);
    // A copy leaves the table alone, so only the clipboard can show that APCopy did nothing.
    QVERIFY(TestStation::shown(station.w->LineClipboard) ==
            TestStation::shown(TestStation::newRow()));
}

QTEST_MAIN(TestProgramEditor)
#include "tst_programeditor.moc"
