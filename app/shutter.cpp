/*
 * Runs the shutter panel, which keeps two patterns: the next one, prepared with the NS buttons,
 * and the current one, which goes to the bus. The slots that change the current pattern set
 * CurrentShutter and the source for the record, then call ActionShutter. That updates the model,
 * waits by timer until the bus is free, and only then repaints the CS buttons, sends and records.
 * Index k means the same shutter in all the lists.
 */
#include "app/looks.h"
#include "app/mbemain.h"
#include "base/logging.h"
#include "bus/gpib.h"
#include "bus/instrumentbus.h"
#include "bus/wire.h"
#include "station/stationmodel.h"

#include <QTimer>

void MBEMain::SetupShutterPanel()
{
    OpenText = tr("Open");
    CloseText = tr("Close");
    SNameLabels = {SName01, SName02, SName03, SName04, SName05, SName06, SName07};
    CSButtons = {CS01, CS02, CS03, CS04, CS05, CS06, CS07};
    NSButtons = {NS01, NS02, NS03, NS04, NS05, NS06, NS07};
    for (int k = 0; k < NSButtons.size(); ++k) {
        NextShutter.append(false);
        CurrentShutter.append(false);
    }
    for (int k = 0; k < NSButtons.size(); ++k) {
        Looks::apply(NSButtons[k], NextShutter[k], OpenText, CloseText);
        SNameLabels[k]->setText(ShutterNames[k]);
        connect(NSButtons[k], SIGNAL(clicked()), this, SLOT(NewNextShutter()),
                Qt::UniqueConnection);
        connect(CSButtons[k], SIGNAL(clicked()), this, SLOT(NewCurrentShutter()),
                Qt::UniqueConnection);
    }
    connect(ChangeShutterB, SIGNAL(clicked()), this, SLOT(ChangeShutter()), Qt::UniqueConnection);
    connect(AllCloseB, SIGNAL(clicked()), this, SLOT(AllClose()), Qt::UniqueConnection);
    ShutterTimer = new QTimer;
    connect(ShutterTimer, SIGNAL(timeout()), this, SLOT(ActionShutter()), Qt::UniqueConnection);
    // Starts from all shutters closed. It comes last because ActionShutter needs the filled lists
    // and may start the timer.
    AllClose();
}

void MBEMain::NewNextShutter()
{
    // sender() tells which button was clicked; indexOf gives -1 when it was none of these.
    const int k = NSButtons.indexOf(qobject_cast<QToolButton *>(sender()));
    if (k < 0)
        return;
    NextShutter[k] = !NextShutter[k];
    Looks::apply(NSButtons[k], NextShutter[k], OpenText, CloseText);
}

void MBEMain::NewCurrentShutter()
{
    const int k = CSButtons.indexOf(qobject_cast<QToolButton *>(sender()));
    if (k < 0)
        return;
    CurrentShutter[k] = !CurrentShutter[k];
    ShutterSource = RecordEvent::Source::Operator;
    ActionShutter();
}

void MBEMain::ChangeShutter()
{
    for (int k = 0; k < NSButtons.size(); ++k)
        CurrentShutter[k] = NextShutter[k];
    ShutterSource = RecordEvent::Source::Operator;
    ActionShutter();
}

void MBEMain::AllClose()
{
    qCDebug(lcShutter) << "All Close" << NSButtons.size();
    // NextShutter is left alone, so ChangeShutter after this brings the prepared pattern back.
    for (int k = 0; k < NSButtons.size(); ++k)
        CurrentShutter[k] = false;
    ShutterSource = RecordEvent::Source::Operator;
    ActionShutter();
}

void MBEMain::ActionShutter()
{
    // Every change of the pattern comes here at once, so the model has it also while a command
    // waits for the bus.
    Model->setShutters(CurrentShutter);
    if (!Bus->shutterMaySend()) {
        qCDebug(lcShutter) << "Shutter retrying";
        // Tries again in 10 ms. The retry reads CurrentShutter afresh, so after several changes
        // during the wait it sends the latest pattern, not each in turn.
        ShutterTimer->setSingleShot(true);
        ShutterTimer->setInterval(10);
        ShutterTimer->start();
        return;
    }
    qCDebug(lcShutter) << "Shutter Ok";
    for (int k = 0; k < NSButtons.size(); ++k)
        Looks::apply(CSButtons[k], CurrentShutter[k], OpenText, CloseText);
    const quint8 state = Wire::shutterState(CurrentShutter);
    const QString pattern = Wire::shutterPattern(CurrentShutter);
    if (Gpib->isConnected()) {
        qCDebug(lcShutter).noquote() << tr("GPIB shutter controll [%1]").arg(pattern);
        Bus->sendShutter(state);
    } else {
        qCDebug(lcShutter) << "not connected for shtter controll";
    }
    // Recorded without an adapter too; the argument tells the two cases apart.
    RecordShutters(Gpib->isConnected());
}
