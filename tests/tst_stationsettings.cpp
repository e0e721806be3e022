#include "core/stationsettings.h"
#include "stationfixture.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The settings file as the window meets it: written by the operator's editor in UTF-8, read
// for the station's settings before the window opens and for the alarms' and the broker's as
// it opens.
class TestStationSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void japaneseLogFolderMade();
    void unusableNamedAtStart_data();
    void unusableNamedAtStart();

private:
    static void writeFile(const QByteArray &text);

    QTemporaryDir config;
    std::unique_ptr<StationFixture> station;
};

void TestStationSettings::initTestCase()
{
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestStationSettings::cleanup()
{
    station.reset();
    QFile::remove(StationSettings::settingsFile());
}

void TestStationSettings::writeFile(const QByteArray &text)
{
    QDir().mkpath(QFileInfo(StationSettings::settingsFile()).path());
    QFile file(StationSettings::settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

void TestStationSettings::japaneseLogFolderMade()
{
    QTemporaryDir logs;
    const QString folder = logs.filePath(QStringLiteral("成長/ログ"));
    writeFile("[log]\nfolder=" + folder.toUtf8() + '\n');
    station.reset(new StationFixture(QStringLiteral("127.0.23.3")));
    station->baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    QVERIFY(station->start());
    QVERIFY(station->pollCycles(1));
    QVERIFY(station->waitRecordWritten());
    QCOMPARE(QDir(logs.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("成長")});
    QVERIFY(!QDir(folder).entryList({QStringLiteral("*-readings.csv")}, QDir::Files).isEmpty());
    QVERIFY(!QDir(folder).entryList({QStringLiteral("*-events.csv")}, QDir::Files).isEmpty());
}

// Named in the status bar with their texts, the station's first, then the alarms' and the
// broker's; those are read as the window opens, also when written after the station's
// settings were read.
void TestStationSettings::unusableNamedAtStart_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("message");
    QTest::newRow("all usable") << QByteArray("[log]\ninterval=5\n[alarm]\nsound=off\n")
                                << QByteArray() << QString();
    QTest::newRow("station, alarms and broker")
        << QByteArray("[log]\ninterval=-5\n[chart]\nsource=側面\n[alarm]\nsound=maybe\n"
                      "[mqtt]\nhost=broker.lab:99999\n")
        << QByteArray()
        << QStringLiteral("Settings not usable, ignored: log/interval=-5, chart/source=側面, "
                          "alarm/sound=maybe, mqtt/host=broker.lab:99999");
    QTest::newRow("alarms written after the station's settings were read")
        << QByteArray() << QByteArray("[channel3]\ndeviationBand=wide\n")
        << QStringLiteral("Settings not usable, ignored: channel3/deviationBand=wide");
}

void TestStationSettings::unusableNamedAtStart()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, message);
    writeFile(before);
    station.reset(new StationFixture(QStringLiteral("127.0.23.3")));
    station->baseSettings = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    if (!after.isEmpty())
        writeFile(after);
    QVERIFY(station->start());
    QCOMPARE(station->window->statusbar->currentMessage(), message);
    // Kept: the operator may look later.
    QVERIFY(station->pollCycles(2));
    QCOMPARE(station->window->statusbar->currentMessage(), message);
}

QTEST_MAIN(TestStationSettings)
#include "tst_stationsettings.moc"
