#include "stationsettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Where each setting comes from: the option wins over the settings file, which wins over the
// default.
class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void sources_data();
    void sources();

private:
    QTemporaryDir config;
};

void TestSettings::initTestCase()
{
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestSettings::sources_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fileHost");
    QTest::addColumn<QString>("fileFolder");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("program");
    const QString desktop = StationSettings::defaultProgramDir();
    QTest::newRow("defaults") << QStringList{"Kovrel"} << ""
                              << ""
                              << "127.0.0.1" << desktop << "";
    QTest::newRow("settings file") << QStringList{"Kovrel"} << "127.0.0.9"
                                   << "/srv/progs"
                                   << "127.0.0.9"
                                   << "/srv/progs"
                                   << "";
    QTest::newRow("options win") << QStringList{"Kovrel", "--adapter", "127.0.0.5",
                                                "--program-dir=/p"}
                                 << "127.0.0.9"
                                 << "/srv/progs"
                                 << "127.0.0.5"
                                 << "/p"
                                 << "";
    QTest::newRow("last option wins")
        << QStringList{"Kovrel", "--adapter", "127.0.0.5", "-e", "--adapter", "127.0.0.6"} << ""
        << ""
        << "127.0.0.6" << desktop << "";
    QTest::newRow("option without value ignored") << QStringList{"Kovrel", "--adapter"} << ""
                                                  << ""
                                                  << "127.0.0.1" << desktop << "";
    QTest::newRow("program to run") << QStringList{"Kovrel", "--run-program", "day.dat"} << ""
                                    << ""
                                    << "127.0.0.1" << desktop << "day.dat";
}

void TestSettings::sources()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fileHost);
    QFETCH(QString, fileFolder);
    QFETCH(QString, host);
    QFETCH(QString, folder);
    QFETCH(QString, program);
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.clear();
        if (!fileHost.isEmpty())
            file.setValue(QStringLiteral("adapter/host"), fileHost);
        if (!fileFolder.isEmpty())
            file.setValue(QStringLiteral("program/folder"), fileFolder);
    }
    const StationSettings s = StationSettings::fromArguments(arguments);
    QCOMPARE(s.adapterHost, host);
    QCOMPARE(s.adapterPort, 1234);
    QCOMPARE(s.programDir, folder);
    QCOMPARE(s.runProgram, program);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
