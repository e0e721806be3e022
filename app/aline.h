#pragma once

#include "core/programfile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPoint;
class QToolButton;
class QWidget;

// One step row of the program table: step number, nine temperatures, seven shutter buttons,
// step time, group label and repetition count. The values live in the widgets and are
// converted each time they are read; only the shutter states are kept as booleans.
class aLine : public QObject
{
    Q_OBJECT
public:
    aLine();
    // A row of the table, placed in row `row` of grid before its widgets get their style
    // sheets: under the table's style-sheeted tab each widget is then polished once, when the
    // window is shown, not also when it is moved into the table.
    aLine(QGridLayout *grid, int row);
    ~aLine() override;

    int NTemp();
    int NShutter();
    QString TempText(int i);
    void SetTempText(int i, const QString &s);
    double Temp(int i);
    bool State(int i);
    void SetState(int i, bool on);
    double Time();
    void SetTime(double t);
    QString Group();
    void SetGroup(const QString &s);
    int Times();
    void SetTimes(int n);
    // The whole row as plain values, and set from them: how rows are copied, cleared, saved
    // and loaded.
    ProgramFile::Row values();
    void setValues(const ProgramFile::Row &row);
    void SetStep(int n);
    void Highlight(bool on);
    void AddToGrid(QGridLayout *grid, int row);

    QString OnText;
    QString OffText;
    QMenu *Menu = nullptr;
    QLabel *StepLabel = nullptr;
    QVector<QLineEdit *> CellTemps;
    QVector<QToolButton *> ShutterButtons;
    QVector<QLineEdit *> SubTemps;
    QVector<bool> ShutterStates;
    QLineEdit *TimeEdit = nullptr;
    QLineEdit *GroupEdit = nullptr;
    QLineEdit *TimesEdit = nullptr;

signals:
    void copy();
    void cut();
    void pasteUp();
    void pasteDown();
    void undo();

private slots:
    void TurnSs();
    void PopUpEMenu(const QPoint &p);

private:
    QLineEdit *TempEdit(int i);
    void ShowState(int i);
    // Widgets not yet handed to a table; the row deletes the ones still without a parent.
    QVector<QPointer<QWidget>> m_owned;
};
