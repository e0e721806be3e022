/*
 * Builds and runs one row of the program table. The edits hold the values as text, and the getters
 * convert them on each call; the shutter states alone are kept apart, and ShowState draws them on
 * their buttons. Whole rows pass through values and setValues, which also fill a new row. The step
 * label's menu only emits the row's signals, so the copying, pasting and undoing is left to
 * whoever listens. Widgets belong to the row until a table becomes their parent.
 */
#include "app/aline.h"

#include "app/looks.h"
#include "core/numbertext.h"
#include "core/station.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace {

const QString White = QStringLiteral("background-color: rgb(255, 255, 255);");
// A cell's temperature and its shutter share a column; the substrate's channels have none.
constexpr int CellCount = Station::ShutterCount;
// What is left after the channels with a shutter: nine channels and seven shutters make two.
constexpr int SubCount = Station::ChannelCount - Station::ShutterCount;

QLineEdit *newEdit()
{
    auto *edit = new QLineEdit;
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

// Text that is not a finite number reads as 0, so "nan" or an overflow never becomes a step
// that can neither end nor be planned.
double number(const QLineEdit *edit)
{
    return NumberText::value(edit->text());
}

} // namespace

// A row outside any table; its widgets stay without a parent, so the destructor deletes them
// unless AddToGrid has moved them into a table first.
aLine::aLine() : aLine(nullptr, 0) {}

aLine::aLine(QGridLayout *grid, int row)
{
    // Set before anything else, as setValues at the end of the constructor draws the shutter
    // buttons with these texts.
    OnText = tr("On");
    OffText = tr("Off");

    Menu = new QMenu;
    connect(Menu->addAction(tr("Copy")), SIGNAL(triggered()), this, SIGNAL(copy()),
            Qt::UniqueConnection);
    connect(Menu->addAction(tr("Cut")), SIGNAL(triggered()), this, SIGNAL(cut()),
            Qt::UniqueConnection);
    connect(Menu->addAction(tr("Paste(up)")), SIGNAL(triggered()), this, SIGNAL(pasteUp()),
            Qt::UniqueConnection);
    connect(Menu->addAction(tr("Paste(down)")), SIGNAL(triggered()), this, SIGNAL(pasteDown()),
            Qt::UniqueConnection);
    connect(Menu->addAction(tr("Undo")), SIGNAL(triggered()), this, SIGNAL(undo()),
            Qt::UniqueConnection);

    StepLabel = new QLabel;
    // Without this policy the label would not emit customContextMenuRequested and the menu would
    // never open.
    StepLabel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StepLabel, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(PopUpEMenu(QPoint)),
            Qt::UniqueConnection);
    StepLabel->setFrameShape(QFrame::StyledPanel);
    StepLabel->setAlignment(Qt::AlignCenter);
    m_owned.append(StepLabel);

    // The edit, the button and the state of a cell share one index in their three lists, which
    // therefore must grow together.
    for (int i = 0; i < CellCount; ++i) {
        CellTemps.append(newEdit());
        CellTemps.last()->setMinimumWidth(50);
        auto *button = new QToolButton;
        button->setMaximumHeight(20);
        ShutterButtons.append(button);
        ShutterStates.append(false);
        connect(button, SIGNAL(clicked()), this, SLOT(TurnSs()), Qt::UniqueConnection);
        m_owned << CellTemps.last() << button;
    }
    for (int i = 0; i < SubCount; ++i) {
        SubTemps.append(newEdit());
        m_owned.append(SubTemps.last());
    }
    TimeEdit = newEdit();
    GroupEdit = newEdit();
    TimesEdit = newEdit();
    m_owned << TimeEdit << GroupEdit << TimesEdit;

    // Placed first: a sheet set before the move under a style-sheeted ancestor would be
    // polished by the move and again when shown.
    if (grid)
        AddToGrid(grid, row);
    for (QLineEdit *edit : CellTemps + SubTemps)
        edit->setStyleSheet(White);
    for (QLineEdit *edit : {TimeEdit, GroupEdit, TimesEdit})
        edit->setStyleSheet(White);
    // Also gives each shutter button its first look, which it gets only when its state is set.
    setValues(ProgramFile::newRow());
}

aLine::~aLine()
{
    // The menu has no parent, so nothing else deletes it. A widget already deleted with its table
    // reads as null here, and one with a parent is left to that parent.
    delete Menu;
    for (const QPointer<QWidget> &widget : qAsConst(m_owned))
        if (widget && !widget->parent())
            delete widget;
}

int aLine::NTemp()
{
    return CellTemps.size() + SubTemps.size();
}

int aLine::NShutter()
{
    return ShutterButtons.size();
}

QLineEdit *aLine::TempEdit(int i)
{
    // Channels count through the cells first and then the substrate: with seven cells, 6 is the
    // last cell, 7 is SubTemps[0] and 8 is SubTemps[1]. There is no range check, so i must be
    // below NTemp().
    return i < CellTemps.size() ? CellTemps[i] : SubTemps[i - CellTemps.size()];
}

QString aLine::TempText(int i)
{
    return TempEdit(i)->text();
}

void aLine::SetTempText(int i, const QString &s)
{
    TempEdit(i)->setText(s);
}

double aLine::Temp(int i)
{
    return number(TempEdit(i));
}

bool aLine::State(int i)
{
    return ShutterStates[i];
}

void aLine::SetState(int i, bool on)
{
    ShutterStates[i] = on;
    ShowState(i);
}

void aLine::ShowState(int i)
{
    // The button does not follow ShutterStates by itself, so each change of a state must be
    // followed by this call.
    Looks::apply(ShutterButtons[i], ShutterStates[i], OnText, OffText);
}

double aLine::Time()
{
    return number(TimeEdit);
}

void aLine::SetTime(double t)
{
    // Six significant digits are kept: 12.3456789 is shown as 12.3457, and Time() then returns the
    // rounded value.
    TimeEdit->setText(QString::number(t, 'g', 6));
}

QString aLine::Group()
{
    return GroupEdit->text();
}

void aLine::SetGroup(const QString &s)
{
    GroupEdit->setText(s);
}

int aLine::Times()
{
    // Only a whole decimal number that fits an int is accepted: an empty field, "2.5" or "3x"
    // gives 0. A negative number passes through unchanged.
    bool ok = false;
    const int n = TimesEdit->text().toInt(&ok, 10);
    return ok ? n : 0;
}

void aLine::SetTimes(int n)
{
    TimesEdit->setText(QString::number(n));
}

ProgramFile::Row aLine::values()
{
    ProgramFile::Row row;
    // Temperatures are copied as text, so an empty field stays empty in the copy, while the time
    // and the repetitions pass through numbers and unreadable text in them comes back as 0.
    for (int j = 0; j < NTemp(); ++j)
        row.temps.append(TempText(j));
    for (int k = 0; k < NShutter(); ++k)
        row.shutters.append(State(k));
    row.time = Time();
    row.group = Group();
    row.times = Times();
    return row;
}

void aLine::setValues(const ProgramFile::Row &row)
{
    // A shorter row sets only the fields it has and leaves the others as they were; surplus values
    // are ignored.
    for (int j = 0; j < std::min(NTemp(), int(row.temps.size())); ++j)
        SetTempText(j, row.temps[j]);
    for (int k = 0; k < std::min(NShutter(), int(row.shutters.size())); ++k)
        SetState(k, row.shutters[k]);
    SetTime(row.time);
    SetGroup(row.group);
    SetTimes(row.times);
}

void aLine::SetStep(int n)
{
    StepLabel->setText(QString::number(n));
}

void aLine::Highlight(bool on)
{
    // An empty sheet takes the highlight off again.
    StepLabel->setStyleSheet(on ? Looks::OnStyle : QString());
}

void aLine::AddToGrid(QGridLayout *grid, int row)
{
    grid->addWidget(StepLabel, row, 0, 1, 1);
    for (int i = 0; i < CellTemps.size(); ++i) {
        // The cell goes into the table first, so its two styled widgets are moved only once.
        auto *cell = new QWidget;
        grid->addWidget(cell, row, i + 1, 1, 1);
        auto *box = new QHBoxLayout(cell);
        box->setSpacing(1);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(CellTemps[i]);
        box->addWidget(ShutterButtons[i]);
    }
    // These columns are fixed and follow seven cells in columns 1 to 7; with another number of
    // cells or substrate channels they would have to move.
    grid->addWidget(SubTemps[0], row, 8, 1, 1);
    grid->addWidget(SubTemps[1], row, 9, 1, 1);
    grid->addWidget(TimeEdit, row, 10, 1, 1);
    grid->addWidget(GroupEdit, row, 11, 1, 1);
    grid->addWidget(TimesEdit, row, 12, 1, 1);
}

void aLine::TurnSs()
{
    // One slot serves the seven buttons, so the sender tells which was clicked. Only the row's
    // state and the button's look change here; nothing is sent to the shutters.
    for (int i = 0; i < ShutterButtons.size(); ++i) {
        if (sender() == ShutterButtons[i]) {
            ShutterStates[i] = !ShutterStates[i];
            ShowState(i);
        }
    }
}

void aLine::PopUpEMenu(const QPoint &p)
{
    // The position comes in the label's coordinates, while exec wants screen coordinates. It
    // returns once the menu is closed.
    Menu->exec(StepLabel->mapToGlobal(p));
}
