#include "station/stationoutputs.h"
#include "stationfixture.h"

#include <functional>
#include <limits>
#include <memory>
#include <optional>

// The station's model: what the poll writes into it is what the labels show and what the
// record step reports, and its outputs hear of each change in the order they were added.

namespace {

const QString ChamberAddress = QStringLiteral("127.0.31.1");

// Notes each call as "name:what" in a log shared with other sinks; react, when set, runs after
// the note with what was noted.
class NotingSink : public StationSink
{
public:
    NotingSink(const QString &name, QStringList *log,
               std::function<void(const QString &)> react = nullptr)
        : name(name), log(log), react(std::move(react))
    {
    }

    void readingsTaken(qint64, const ReadingsRow &) override { note(QStringLiteral("readings")); }
    void eventRecorded(const RecordEvent &) override { note(QStringLiteral("event")); }
    void alarmsChanged(const QVector<Alarm> &) override { note(QStringLiteral("alarms")); }

private:
    void note(const QString &what)
    {
        log->append(name + QLatin1Char(':') + what);
        if (react)
            react(what);
    }

    QString name;
    QStringList *log;
    std::function<void(const QString &)> react;
};

// Tells the model what kind names: a finished cycle, an event or a change of the alarms.
void notify(StationModel *model, const QString &kind)
{
    if (kind == QLatin1String("readings"))
        model->finishCycle(StationFixture::T0);
    else if (kind == QLatin1String("event"))
        model->recordEvent(RecordEvent::at(StationFixture::T0, RecordEvent::Kind::Shutter,
                                           RecordEvent::Source::Operator));
    else
        model->setAlarms({Alarm()});
}

QStringList noted(const QStringList &sinks, const QString &what)
{
    QStringList out;
    for (const QString &sink : sinks)
        out << sink + QLatin1Char(':') + what;
    return out;
}

} // namespace

using Measured = std::optional<double>;
Q_DECLARE_METATYPE(Measured)

class TestStationModel : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void readingIsWhatTheCycleReports_data();
    void readingIsWhatTheCycleReports();
    void pollWritesEachReading_data();
    void pollWritesEachReading();
    void sinksInRegistrationOrder_data();
    void sinksInRegistrationOrder();
    void addedSinkIsCalled_data();
    void addedSinkIsCalled();

private:
    MBEMain *w() const { return station->window.get(); }
    bool startStation();

    std::unique_ptr<StationFixture> station;
    // What a sink added to the window's outputs noted; it hears of the window's last events.
    QStringList windowLog;
};

bool TestStationModel::startStation()
{
    station.reset(new StationFixture(ChamberAddress));
    station->baseSettings.logFolder = station->dir.filePath(QStringLiteral("logs"));
    if (!station->start())
        return false;
    station->sim.setTimeConstant(1e12);
    return true;
}

void TestStationModel::cleanup()
{
    station.reset();
    windowLog.clear();
}

void TestStationModel::readingIsWhatTheCycleReports_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Measured>("measured");
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("reading") << 612.3 << true << "612.3" << Measured(612.3);
    QTest::newRow("whole degrees") << 25.0 << true << "25" << Measured(25.0);
    QTest::newRow("below zero") << -12.5 << true << "-12.5" << Measured(-12.5);
    // An error reply, a time-out, no link, a channel out of use.
    QTest::newRow("no value") << none << false << "----.-" << Measured();
    // An answer whose value field is no number: shown as 0, and no reading.
    QTest::newRow("answer without a value") << 0.0 << false << "0" << Measured();
}

// A reading written into the model is what its label shows and what the record step reports,
// to the outputs and to ReadingsTaken alike.
void TestStationModel::readingIsWhatTheCycleReports()
{
    QFETCH(double, value);
    QFETCH(bool, valid);
    QFETCH(QString, shown);
    QFETCH(Measured, measured);
    QVERIFY(startStation());
    w()->outputs()->add(std::make_unique<NotingSink>(QStringLiteral("test"), &windowLog));
    std::optional<ReadingsRow> taken;
    connect(w(), &MBEMain::ReadingsTaken, this,
            [&](qint64, const ReadingsRow &row) { taken = row; });

    w()->model()->setReading(3, StationModel::Reading{value, valid, Clock::nowMSecs()});
    QCOMPARE(w()->CDegLabels[3]->text(), shown);
    QCOMPARE(w()->model()->readings().measured[3], measured);
    // The poll's record step, as it ends a cycle after the last channel.
    w()->TMPCh = StationModel::Channels - 1;
    w()->TMPPhase = MBEMain::Next;
    station->pollOnce();
    QCOMPARE(windowLog, QStringList{QStringLiteral("test:readings")});
    QVERIFY(taken);
    QCOMPARE(taken->measured[3], measured);
    QCOMPARE(taken->measured[2], Measured());
}

void TestStationModel::pollWritesEachReading_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Measured>("measured");
    QTest::newRow("reading") << "none"
                             << "321.5" << Measured(321.5);
    QTest::newRow("error reply") << "error"
                                 << "----.-" << Measured();
    QTest::newRow("out of use") << "out of use"
                                << "----.-" << Measured();
}

// The poll writes each channel's reading into the model as it shows it, at the time it does.
void TestStationModel::pollWritesEachReading()
{
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    QFETCH(Measured, measured);
    QVERIFY(startStation());
    station->sim.setValue(2, 321.5);
    station->sim.setErrorUnit(2, fault == QLatin1String("error"));
    if (fault == QLatin1String("out of use"))
        station->click(QStringLiteral("TCActive02"));
    std::optional<ReadingsRow> taken;
    connect(w(), &MBEMain::ReadingsTaken, this,
            [&](qint64, const ReadingsRow &row) { taken = row; });
    qint64 shownAt = 0;
    connect(w()->model(), &StationModel::readingChanged, this, [&](int ch) {
        if (ch == 1)
            shownAt = Clock::nowMSecs();
    });

    QVERIFY(station->pollCycles(1));
    const StationModel::Reading reading = w()->model()->reading(1);
    QCOMPARE(reading.valid, measured.has_value());
    QCOMPARE(reading.msecs, shownAt);
    QVERIFY(reading.msecs > StationFixture::T0);
    QCOMPARE(w()->CDegLabels[1]->text(), shown);
    QVERIFY(taken);
    QCOMPARE(taken->measured[1], measured);
    QCOMPARE(taken->measured[0], Measured(25.0));
}

void TestStationModel::sinksInRegistrationOrder_data()
{
    QTest::addColumn<QString>("kind");
    // The sink that raises an alarm when it gets a cycle's readings, as the alarm conditions
    // do; empty for none.
    QTest::addColumn<QString>("raising");
    QTest::addColumn<QStringList>("expected");
    const QStringList all = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const char *kind : {"readings", "event", "alarms"})
        QTest::newRow(kind) << kind << QString() << noted(all, QLatin1String(kind));
    // The alarm's event and the new list go round every sink before the next sink gets the
    // readings.
    QTest::newRow("alarm raised over the readings")
        << "readings"
        << "b"
        << QStringList{QStringLiteral("a:readings"), QStringLiteral("b:readings")} +
               noted(all, QStringLiteral("event")) + noted(all, QStringLiteral("alarms")) +
               QStringList{QStringLiteral("c:readings")};
}

void TestStationModel::sinksInRegistrationOrder()
{
    QFETCH(QString, kind);
    QFETCH(QString, raising);
    QFETCH(QStringList, expected);
    StationModel model;
    StationOutputs outputs(&model);
    QStringList log;
    for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
        std::function<void(const QString &)> raise;
        if (name == raising)
            raise = [&model](const QString &what) {
                if (what == QLatin1String("readings")) {
                    notify(&model, QStringLiteral("event"));
                    notify(&model, QStringLiteral("alarms"));
                }
            };
        outputs.add(std::make_unique<NotingSink>(name, &log, raise));
    }
    QCOMPARE(outputs.count(), 3);
    notify(&model, kind);
    QCOMPARE(log, expected);
}

void TestStationModel::addedSinkIsCalled_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("before the first change")
        << "before"
        << QStringList{QStringLiteral("a:event"), QStringLiteral("b:event"),
                       QStringLiteral("a:event"), QStringLiteral("b:event")};
    QTest::newRow("between two changes")
        << "between"
        << QStringList{QStringLiteral("a:event"), QStringLiteral("a:event"),
                       QStringLiteral("b:event")};
    // Added by a sink while a change goes round: it hears of that change too.
    QTest::newRow("while a change goes round")
        << "during"
        << QStringList{QStringLiteral("a:event"), QStringLiteral("b:event"),
                       QStringLiteral("a:event"), QStringLiteral("b:event")};
}

void TestStationModel::addedSinkIsCalled()
{
    QFETCH(QString, when);
    QFETCH(QStringList, expected);
    StationModel model;
    StationOutputs outputs(&model);
    QStringList log;
    const auto addB = [&] { outputs.add(std::make_unique<NotingSink>(QStringLiteral("b"), &log)); };
    outputs.add(std::make_unique<NotingSink>(QStringLiteral("a"), &log, [&](const QString &) {
        if (when == QLatin1String("during") && outputs.count() == 1)
            addB();
    }));
    if (when == QLatin1String("before"))
        addB();
    notify(&model, QStringLiteral("event"));
    if (when == QLatin1String("between"))
        addB();
    notify(&model, QStringLiteral("event"));
    QCOMPARE(outputs.count(), 2);
    QCOMPARE(log, expected);
}

QTEST_MAIN(TestStationModel)
#include "tst_stationmodel.moc"
