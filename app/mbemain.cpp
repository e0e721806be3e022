#include "mbemain.h"

#include "aline.h"
#include "clock.h"
#include "conditions.h"
#include "gpib.h"

#include <QFileDialog>
#include <QTimer>

MBEMain::MBEMain(const StationSettings &settings) : QMainWindow(nullptr), Settings(settings)
{
    setupUi(this);

    Cond = new Conditions;
    Cond->loadDefault();

    Gpib = new GPIB;
    Gpib->connectTo(Settings.adapterHost, Settings.adapterPort);
    Gpib->send("\n");
    Gpib->setAuto(1);

    SetupChannels();
    SetupShutterPanel();
    SetupCellPanel();
    SetupProgramPanel();

    StartMSecs = Clock::nowMSecs();
    Tshow->setStartTime(StartMSecs);
}

// The station itself never destroys its window; tests do, and then the link must let the
// adapter go so the next station can connect.
MBEMain::~MBEMain()
{
    delete ShutterTimer;
    delete TMPTimer;
    delete ProgTimer;
    delete LoadDialog;
    delete SaveDialog;
    delete LineClipboard;
    qDeleteAll(ProgLines);
    delete Gpib;
    delete Cond;
}

void MBEMain::SetupChannels()
{
    static const char *const names[] = {QT_TR_NOOP("Be"), QT_TR_NOOP("Ga"),      QT_TR_NOOP("Si"),
                                        QT_TR_NOOP("As4"), QT_TR_NOOP("Al"),      QT_TR_NOOP("In"),
                                        QT_TR_NOOP("As7"), QT_TR_NOOP("Main Ch"), QT_TR_NOOP("Pre Ch")};
    for (int i = 0; i < 9; ++i)
        RiseRateLimit.append(50.0);
    for (const char *name : names)
        CellNames.append(tr(name));
    for (const char *name : names)
        ShutterNames.append(tr(name));
}
