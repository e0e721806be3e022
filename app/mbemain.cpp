#include "app/mbemain.h"

#include "app/aline.h"
#include "base/clock.h"
#include "bus/gpib.h"
#include "bus/instrumentbus.h"
#include "core/channeltable.h"
#include "core/settingsreader.h"
#include "station/stationmodel.h"
#include "station/stationoutputs.h"
#include "store/conditions.h"

#include <QFileDialog>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include <cmath>

MBEMain::MBEMain(const StationSettings &settings) : QMainWindow(nullptr), Settings(settings)
{
    setupUi(this);
    LinkState = new QLabel;
    LinkState->setObjectName(QStringLiteral("LinkState"));
    statusbar->addPermanentWidget(LinkState);
    ShowLinkState(false);

    Cond = new Conditions;
    Cond->loadDefault();

    Gpib = new GPIB;
    Bus = new InstrumentBus(Gpib);
    static_assert(PollTimeoutRuns == InstrumentBus::ReplyTimeoutRuns, "one time-out");
    Bus->setReadTimeoutMSecs(int(std::lround(Settings.adapterReadTimeout * 1000)));
    connect(Gpib, SIGNAL(linkChanged(bool)), this, SLOT(ShowLinkState(bool)), Qt::UniqueConnection);
    connect(Gpib, SIGNAL(reconnecting()), this, SLOT(RestartLink()), Qt::UniqueConnection);
    Gpib->connectTo(Settings.adapterHost, Settings.adapterPort);
    Gpib->send("\n");
    Gpib->setAuto(1);

    Model = new StationModel(this);
    // Made with the model, so the outputs hear of each of its changes before the window's own
    // listeners do.
    Outputs = new StationOutputs(Model, this);
    SetupChannels();
    SetupShutterPanel();
    SetupCellPanel();
    SetupProgramPanel();

    StartMSecs = Clock::nowMSecs();
    Tshow->setStartTime(StartMSecs);
    if (Settings.chartSource == StationSettings::ChartSource::Measured)
        Tshow->showReadings(Settings.chartFitAxis);
    SetupJournal();
    const SettingsReader file(StationSettings::settingsFile());
    SetupAlarms(file);
    SetupMonitor(file);
    SetupOutputs();
    ShowUnusableSettings(Settings.unusable + file.unusable());
    RecordStart();
}

// The station itself never destroys its window; tests do, and then the link must let the
// adapter go so the next station can connect.
MBEMain::~MBEMain()
{
    delete ShutterTimer;
    delete TMPTimer;
    delete ProgTimer;
    delete StepEndTimer;
    delete LoadDialog;
    delete SaveDialog;
    delete LineClipboard;
    qDeleteAll(ProgLines);
    delete Bus;
    delete Gpib;
    delete Cond;
}

void MBEMain::SetupChannels()
{
    RiseRateLimit = Settings.maxRate;
    MaxSetPoint = Settings.maxSetPoint;
    MaxSetPointText = Settings.maxSetPointText;
    MaxRateText = Settings.maxRateText;
    for (const char *name : ChannelTable::Names)
        CellNames.append(tr(name));
    for (const char *name : ChannelTable::Names)
        ShutterNames.append(tr(name));
}

// A new connection starts as the first one did: the adapter's opening lines, the shutter
// pattern the operator last chose, then the poll, which asks its channel again.
void MBEMain::RestartLink()
{
    Gpib->send("\n");
    Gpib->setAuto(1);
    ShutterSource = RecordEvent::Source::Reconnect;
    ActionShutter();
    if (TMPPhase == Await)
        TMPPhase = Request;
}

void MBEMain::ShowLinkState(bool up)
{
    LinkState->setText(up ? tr("Adapter connected") : tr("Adapter not connected"));
    LinkState->setStyleSheet(up ? QString() : QStringLiteral("color: rgb(200, 0, 0);"));
    if (up)
        LinkDownReported = false;
}
