/*
 * Checks the program-table row aLine from outside: its starting values, how typed text becomes
 * numbers, how shutters and label are styled, its context menu, and where its widgets land in a
 * grid. Tests set a field through the row's methods or directly through its public widgets, then
 * read back the value, text or style sheet. Rows that need a real window are put into a
 * QGridLayout on a shown table, since exposure, popups and grabbed pictures depend on it. Each
 * test builds its own rows, so the tests share no state.
 */
#include "app/aline.h"
#include "app/looks.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

// Qt Test finds the tests through the private slots. A slot ending in _data runs first and fills a
// table, and the test of the same name then runs once per row of it, reading the columns with
// QFETCH. The column names and types must therefore match in both.
class TestALine : public QObject
{
    Q_OBJECT
private slots:
    void newRowValues();
    void numberReading_data();
    void numberReading();
    void timesReading_data();
    void timesReading();
    void setTimeNotation_data();
    void setTimeNotation();
    void temperatureIndexes();
    void shutterClicks();
    void setStateRestyles();
    void highlightLeavesNoStyle();
    void groupKeepsBlanks();
    void menuEntries();
    void contextMenuEmits_data();
    void contextMenuEmits();
    void addToGridPlacesWidgets_data();
    void addToGridPlacesWidgets();
    void placedAtConstructionLooksTheSame();
};

// An untouched row reads as zero temperatures and time, closed shutters and an empty group, but a
// Times of 1, not 0. The custom context menu policy matters because without it the label would not
// emit customContextMenuRequested on a right click.
void TestALine::newRowValues()
{
    aLine row;
    QCOMPARE(row.NTemp(), 9);
    QCOMPARE(row.NShutter(), 7);
    for (int i = 0; i < row.NTemp(); ++i) {
        QCOMPARE(row.Temp(i), 0.0);
        QCOMPARE(row.TempText(i), QStringLiteral("0"));
    }
    for (int i = 0; i < row.NShutter(); ++i) {
        QCOMPARE(row.State(i), false);
        QCOMPARE(row.ShutterButtons[i]->text(), QStringLiteral("Off"));
        QCOMPARE(row.ShutterButtons[i]->styleSheet(), Looks::OffStyle);
    }
    QCOMPARE(row.Time(), 0.0);
    QCOMPARE(row.Group(), QString());
    QCOMPARE(row.Times(), 1);
    QCOMPARE(row.StepLabel->text(), QString());
    QCOMPARE(row.StepLabel->contextMenuPolicy(), Qt::CustomContextMenu);
}

void TestALine::numberReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "350" << 350.0;
    QTest::newRow("decimal") << "12.5" << 12.5;
    QTest::newRow("negative") << "-1" << -1.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("blanks around") << " 42 " << 42.0;
    QTest::newRow("letters") << "abc" << 0.0;
    QTest::newRow("number then letters") << "12abc" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("not a number") << "nan" << 0.0;
    QTest::newRow("infinite") << "inf" << 0.0;
    QTest::newRow("overflow") << "1e999" << 0.0;
}

void TestALine::numberReading()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    aLine row;
    // Index 3 reaches a CellTemps field and index 8 a SubTemps field, so both kinds of temperature
    // field are held to the same reading as the time.
    row.SetTempText(3, text);
    row.SetTempText(8, text);
    row.TimeEdit->setText(text);
    QCOMPARE(row.Temp(3), value);
    QCOMPARE(row.Temp(8), value);
    QCOMPARE(row.Time(), value);
    // Reading must not rewrite the field: "12abc" counts as 0 but stays visible as typed.
    QCOMPARE(row.TempText(3), text);
}

void TestALine::timesReading_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("integer") << "3" << 3;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-2" << -2;
    // The largest 32-bit int is still read exactly; one more, in the last row of this table, gives
    // 0 instead of wrapping round or stopping at the limit.
    QTest::newRow("largest") << "2147483647" << 2147483647;
    // A fraction is refused as a whole, giving 0, not cut down to 2.
    QTest::newRow("fraction") << "2.5" << 0;
    QTest::newRow("letters") << "x" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("too large") << "2147483648" << 0;
}

void TestALine::timesReading()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    aLine row;
    row.TimesEdit->setText(text);
    QCOMPARE(row.Times(), value);
}

// The time is written with at most six significant digits, and with an exponent once it reaches
// 1e6 or falls below 0.0001. So 999999 stays plain, 1e6 becomes "1e+06", and 1234567 is shortened
// to "1.23457e+06", which reads back as 1234570.
void TestALine::setTimeNotation_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("ninety") << 90.0 << "90";
    QTest::newRow("hold") << -1.0 << "-1";
    QTest::newRow("six digits") << 999999.0 << "999999";
    QTest::newRow("a million") << 1e6 << "1e+06";
    QTest::newRow("rounded to six digits") << 1234567.0 << "1.23457e+06";
    QTest::newRow("small") << 0.00001 << "1e-05";
    QTest::newRow("tenth of a thousandth") << 0.0001 << "0.0001";
}

void TestALine::setTimeNotation()
{
    QFETCH(double, time);
    QFETCH(QString, text);
    aLine row;
    row.SetTime(time);
    QCOMPARE(row.TimeEdit->text(), text);
}

// One index runs over two arrays: 0 to 6 are CellTemps, 7 and 8 are SubTemps[0] and SubTemps[1].
// Giving each field its own number, 100 to 108, exposes any swap.
void TestALine::temperatureIndexes()
{
    aLine row;
    for (int i = 0; i < row.NTemp(); ++i)
        row.SetTempText(i, QString::number(100 + i));
    for (int i = 0; i < 7; ++i)
        QCOMPARE(row.CellTemps[i]->text(), QString::number(100 + i));
    QCOMPARE(row.SubTemps[0]->text(), QStringLiteral("107"));
    QCOMPARE(row.SubTemps[1]->text(), QStringLiteral("108"));
}

void TestALine::shutterClicks()
{
    aLine row;
    QToolButton *button = row.ShutterButtons[2];
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(row.State(2), true);
    QCOMPARE(button->text(), QStringLiteral("On"));
    QCOMPARE(button->styleSheet(), Looks::OnStyle);
    // A click may change only its own shutter; the other six must stay off.
    for (int i = 0; i < row.NShutter(); ++i)
        if (i != 2)
            QCOMPARE(row.State(i), false);

    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(row.State(2), false);
    QCOMPARE(button->text(), QStringLiteral("Off"));
    QCOMPARE(button->styleSheet(), Looks::OffStyle);
}

void TestALine::setStateRestyles()
{
    aLine row;
    row.SetState(6, true);
    QCOMPARE(row.State(6), true);
    QCOMPARE(row.ShutterButtons[6]->text(), QStringLiteral("On"));
    QCOMPARE(row.ShutterButtons[6]->styleSheet(), Looks::OnStyle);

    // Setting the state it already has repaints a button that something else restyled.
    row.ShutterButtons[6]->setStyleSheet(QString());
    row.SetState(6, true);
    QCOMPARE(row.ShutterButtons[6]->styleSheet(), Looks::OnStyle);

    row.SetState(6, false);
    QCOMPARE(row.ShutterButtons[6]->text(), QStringLiteral("Off"));
    QCOMPARE(row.ShutterButtons[6]->styleSheet(), Looks::OffStyle);
}

// Switching the highlight off must leave an empty sheet, not some neutral style, so that the label
// again takes its look from the widgets around it.
void TestALine::highlightLeavesNoStyle()
{
    aLine row;
    row.Highlight(true);
    QCOMPARE(row.StepLabel->styleSheet(), Looks::OnStyle);
    row.Highlight(false);
    QVERIFY(row.StepLabel->styleSheet().isEmpty());
}

// Blanks are part of a group's name: " A " and "A" are different groups, so the text must not be
// trimmed.
void TestALine::groupKeepsBlanks()
{
    aLine row;
    row.SetGroup(QStringLiteral(" A "));
    QCOMPARE(row.Group(), QStringLiteral(" A "));
    aLine other;
    other.SetGroup(QStringLiteral("A"));
    QVERIFY(row.Group() != other.Group());
}

// The order is fixed here because contextMenuEmits picks its entries by position, 0 for Copy up to
// 4 for Undo.
void TestALine::menuEntries()
{
    aLine row;
    const QList<QAction *> actions = row.Menu->actions();
    QStringList texts;
    for (QAction *action : actions) {
        texts << action->text();
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(texts, QStringList({"Copy", "Cut", "Paste(up)", "Paste(down)", "Undo"}));
}

void TestALine::contextMenuEmits_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("signal");
    QTest::newRow("Copy") << 0 << QByteArray(SIGNAL(copy()));
    QTest::newRow("Cut") << 1 << QByteArray(SIGNAL(cut()));
    QTest::newRow("Paste(up)") << 2 << QByteArray(SIGNAL(pasteUp()));
    QTest::newRow("Paste(down)") << 3 << QByteArray(SIGNAL(pasteDown()));
    QTest::newRow("Undo") << 4 << QByteArray(SIGNAL(undo()));
}

void TestALine::contextMenuEmits()
{
    QFETCH(int, entry);
    QFETCH(QByteArray, signal);
    // The row is declared before the table, so the table is destroyed first and takes the widgets
    // in its grid with it; the row's destructor runs after that.
    aLine row;
    QWidget table;
    auto *grid = new QGridLayout(&table);
    row.AddToGrid(grid, 0);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));

    QList<QSignalSpy *> spies;
    for (const char *s :
         {SIGNAL(copy()), SIGNAL(cut()), SIGNAL(pasteUp()), SIGNAL(pasteDown()), SIGNAL(undo())})
        spies << new QSignalSpy(&row, s);

    // The menu runs its own event loop; choose the entry once it is up.
    bool chosen = false;
    // The timer has to be set before the request is emitted, because the emit below does not
    // return until the menu closes. The zero timeout then fires inside the menu's loop.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        chosen = menu == row.Menu;
        // Triggering an action from code does not close the popup, so close() is needed to end the
        // menu's loop and let the test go on.
        menu->actions()[entry]->trigger();
        menu->close();
    });
    emit row.StepLabel->customContextMenuRequested(QPoint(2, 2));
    // Stays false if no popup was up or if it was not the row's own menu.
    QVERIFY(chosen);

    for (int i = 0; i < spies.size(); ++i) {
        // SIGNAL() puts a code digit before the signature, while QSignalSpy::signal() returns it
        // without one: "2copy()" loses its first character and matches "copy()". The chosen
        // entry's signal must come exactly once, the others not at all.
        const bool expected = QByteArray(spies[i]->signal()) == signal.mid(1);
        QCOMPARE(spies[i]->count(), expected ? 1 : 0);
    }
    qDeleteAll(spies);
}

void TestALine::addToGridPlacesWidgets_data()
{
    QTest::addColumn<bool>("atConstruction");
    QTest::newRow("placed after construction") << false;
    QTest::newRow("placed at construction") << true;
}

void TestALine::addToGridPlacesWidgets()
{
    QFETCH(bool, atConstruction);
    QWidget table;
    auto *grid = new QGridLayout(&table);
    // Both ways of placing a row must give the same layout, so the checks below are shared. The
    // table is declared earlier and outlives the row here.
    std::unique_ptr<aLine> placed(atConstruction ? new aLine(grid, 4) : new aLine);
    aLine &row = *placed;
    if (!atConstruction)
        row.AddToGrid(grid, 4);
    // Column 0 holds the label, columns 1 to 7 a cell each with temperature and shutter button, 8
    // and 9 the SubTemps, then time, group and times in 10 to 12. Cell i sits in column i + 1.
    QCOMPARE(grid->itemAtPosition(4, 0)->widget(), row.StepLabel);
    for (int i = 0; i < 7; ++i) {
        QWidget *cell = grid->itemAtPosition(4, i + 1)->widget();
        QCOMPARE(row.CellTemps[i]->parentWidget(), cell);
        QCOMPARE(row.ShutterButtons[i]->parentWidget(), cell);
        auto *box = qobject_cast<QHBoxLayout *>(cell->layout());
        QVERIFY(box);
        QCOMPARE(box->spacing(), 1);
        QCOMPARE(box->contentsMargins(), QMargins(0, 0, 0, 0));
        QCOMPARE(box->itemAt(0)->widget(), row.CellTemps[i]);
        QCOMPARE(box->itemAt(1)->widget(), row.ShutterButtons[i]);
    }
    QCOMPARE(grid->itemAtPosition(4, 8)->widget(), row.SubTemps[0]);
    QCOMPARE(grid->itemAtPosition(4, 9)->widget(), row.SubTemps[1]);
    QCOMPARE(grid->itemAtPosition(4, 10)->widget(), row.TimeEdit);
    QCOMPARE(grid->itemAtPosition(4, 11)->widget(), row.GroupEdit);
    QCOMPARE(grid->itemAtPosition(4, 12)->widget(), row.TimesEdit);
}

// Under a style-sheeted table, as in the window's tab, a row placed while it is built gets the
// same sheets and is drawn the same as one placed after.
void TestALine::placedAtConstructionLooksTheSame()
{
    QWidget table;
    table.setStyleSheet(QStringLiteral("background-color: rgb(250, 240, 220);"));
    auto *grid = new QGridLayout(&table);
    aLine later;
    later.AddToGrid(grid, 0);
    aLine built(grid, 1);
    // Both rows get the same step and shutter state, so any difference left comes from how they
    // were placed.
    for (aLine *row : {&later, &built}) {
        row->SetStep(1);
        row->SetState(3, true);
    }
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    // The focus frame and cursor of the first field are not the row's look.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();

    // Lists a row's widgets in a fixed order, so that the same position in both lists means the
    // same field.
    const auto widgets = [](aLine &row) {
        QVector<QWidget *> all{row.StepLabel, row.TimeEdit, row.GroupEdit, row.TimesEdit};
        for (QWidget *w : row.CellTemps)
            all << w;
        for (QWidget *w : row.ShutterButtons)
            all << w;
        for (QWidget *w : row.SubTemps)
            all << w;
        return all;
    };
    const QVector<QWidget *> expected = widgets(later);
    const QVector<QWidget *> actual = widgets(built);
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(actual[i]->styleSheet(), expected[i]->styleSheet());
        // Sizes are compared before pictures, so a layout difference is reported as such and not
        // as a mere image mismatch.
        QCOMPARE(actual[i]->size(), expected[i]->size());
        QCOMPARE(actual[i]->grab().toImage(), expected[i]->grab().toImage());
    }
}

// QTEST_MAIN creates the QApplication that widgets need. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestALine)
#include "tst_aline.moc"
