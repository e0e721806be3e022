/*
 * Checks how StationSettings::fromArguments merges the command line, the settings file and the
 * defaults, and how SettingsReader turns stored text into numbers, switches and strings. The tests
 * share one temporary folder, and initTestCase must point the configuration path at it before a
 * settings file is opened. The tests of StationSettings write the settings file anew, then build
 * the settings from it and compare the fields. The reader test works on a file of its own in the
 * same folder, so the two kinds of test do not see each other's keys.
 */
#include "core/settingsreader.h"
#include "core/stationsettings.h"

#include <QDir>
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
    void limits_data();
    void limits();
    void readerRules_data();
    void readerRules();
    void writtenAsUtf8_data();
    void writtenAsUtf8();
    void unusableNamed_data();
    void unusableNamed();

private:
    // The settings file as an operator's editor leaves it: these bytes, nothing else.
    static void writeFile(const QByteArray &text);

    // Holds the settings file as well as reader.ini, and removes both from the disk when the test
    // object goes.
    QTemporaryDir config;
};

void TestSettings::initTestCase()
{
    // Without a valid folder the path below would not name a place of our own.
    QVERIFY(config.isValid());
    // This has to come before the first call of settingsFile(). Without it the tests would clear
    // and rewrite the settings file of the user who runs them.
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    // In test mode QStandardPaths uses its own test folders and passes over XDG_CONFIG_HOME, so
    // the mode must be off for the redirection to work.
    QStandardPaths::setTestModeEnabled(false);
    // Proves the redirection before anything is written: when initTestCase fails, Qt Test runs
    // none of the test functions.
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

// The columns fileHost and fileFolder are what goes into the file, and an empty text there means
// that the key is left out. The columns host, folder and program are the expected result.
void TestSettings::sources_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fileHost");
    QTest::addColumn<QString>("fileFolder");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("program");
    // The desktop of a home without XDG user folders.
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop/Kovrel-progs");
    QTest::newRow("defaults") << QStringList{"Kovrel"} << ""
                              << ""
                              << "127.0.0.1" << desktop << "";
    QTest::newRow("settings file") << QStringList{"Kovrel"} << "127.0.0.9"
                                   << "/srv/progs"
                                   << "127.0.0.9"
                                   << "/srv/progs"
                                   << "";
    // Covers both spellings of an option, with the value as the next argument and with the value
    // after an equals sign.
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
    // The option is the last argument, so there is no value to take and the default address stays.
    QTest::newRow("option without value ignored") << QStringList{"Kovrel", "--adapter"} << ""
                                                  << ""
                                                  << "127.0.0.1" << desktop << "";
    QTest::newRow("unknown arguments ignored, the known ones read")
        << QStringList{"Kovrel", "--bogus", "-x", "--adapter=127.0.0.7", "stray", "-j"} << ""
        << ""
        << "127.0.0.7" << desktop << "";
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
        // The inner block matters: QSettings writes its changes to disk at the latest when it is
        // destroyed, and fromArguments must find them there.
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        // Removes the keys left by the previous row or test, which would otherwise pass for values
        // of this one.
        file.clear();
        if (!fileHost.isEmpty())
            file.setValue(QStringLiteral("adapter/host"), fileHost);
        if (!fileFolder.isEmpty())
            file.setValue(QStringLiteral("program/folder"), fileFolder);
    }
    const StationSettings s = StationSettings::fromArguments(arguments);
    QCOMPARE(s.adapterHost, host);
    // No row sets a port, so the default is expected each time.
    QCOMPARE(s.adapterPort, 1234);
    QCOMPARE(s.programDir, folder);
    QCOMPARE(s.runProgram, program);
}

namespace {

// Nine values as text, so that "none" (NaN) compares equal to itself.
QStringList nine(const QString &text)
{
    return QVector<QString>(9, text).toList();
}

// Turns numbers into text that can be compared with the rows: 1200 becomes "1200", 800.5 stays
// "800.5" and NaN becomes "nan". QString::number keeps six significant digits, so longer numbers
// in a row would not match.
QStringList texts(const QVector<double> &values)
{
    QStringList t;
    for (double v : values)
        t << QString::number(v);
    return t;
}

} // namespace

// Without a setting a channel has no highest set point, written as NaN, but it does have a highest
// rate of 50. Each row starts from these nine defaults and changes the channels it sets.
void TestSettings::limits_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("maxSetPoint");
    QTest::addColumn<QStringList>("maxRate");
    const QString none = QStringLiteral("nan");
    const QString rate = QStringLiteral("50");
    QTest::newRow("none set") << QStringList{} << nine(none) << nine(rate);
    QStringList points = nine(none);
    // Channels count from 1 in the file and from 0 in the list, so channel 1 is entry 0 and
    // channel 9 is entry 8.
    points[0] = QStringLiteral("1200");
    points[8] = QStringLiteral("800.5");
    QTest::newRow("set points of channels 1 and 9")
        << QStringList{"channel1/maxSetPoint=1200", "channel9/maxSetPoint=800.5"} << points
        << nine(rate);
    QStringList rates = nine(rate);
    rates[2] = QStringLiteral("20");
    QTest::newRow("rate of channel 3") << QStringList{"channel3/maxRate=20"} << nine(none) << rates;
    // A rate must be finite and above zero, so "nan", 0 and -5 leave 50 in place. "hot" and "inf"
    // leave the set point without a limit.
    QTest::newRow("unusable values ignored")
        << QStringList{"channel1/maxSetPoint=hot", "channel6/maxSetPoint=inf",
                       "channel2/maxRate=nan", "channel4/maxRate=0", "channel5/maxRate=-5"}
        << nine(none) << nine(rate);
    // Numbers just outside 1 to 9 must not spill into the first or last channel.
    QTest::newRow("no channel 0 or 10")
        << QStringList{"channel0/maxSetPoint=100", "channel10/maxSetPoint=100",
                       "channel10/maxRate=1"}
        << nine(none) << nine(rate);
}

void TestSettings::limits()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, maxSetPoint);
    QFETCH(QStringList, maxRate);
    {
        QSettings file(StationSettings::settingsFile(), QSettings::IniFormat);
        file.clear();
        // Splits at the first equals sign: "channel3/maxRate=20" gives the key "channel3/maxRate"
        // and the value "20".
        for (const QString &line : lines)
            file.setValue(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    const StationSettings s = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    QCOMPARE(texts(s.maxSetPoint), maxSetPoint);
    QCOMPARE(texts(s.maxRate), maxRate);
}

QTEST_GUILESS_MAIN(TestSettings)
// One rule for every key of the file, whichever part of the station reads it: the value, or
// the fallback (-1 here) for a key that is not set or not usable.
void TestSettings::readerRules_data()
{
    // The double columns are the same text read without a bound, with zero allowed and with zero
    // excluded. In the flag column 1 is on, 0 is off and -1 means that the text is no switch.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("any");
    QTest::addColumn<double>("atLeastZero");
    QTest::addColumn<double>("aboveZero");
    QTest::addColumn<int>("whole");
    QTest::addColumn<int>("flag");
    // A null string means that the key is not written at all, while the empty string of the next
    // row is written. Numbers and switches treat both alike, but text() tells them apart.
    QTest::newRow("not set") << QString() << -1.0 << -1.0 << -1.0 << -1 << -1;
    QTest::newRow("empty") << "" << -1.0 << -1.0 << -1.0 << -1 << -1;
    QTest::newRow("a number") << "2.5" << 2.5 << 2.5 << 2.5 << -1 << -1;
    // Zero separates the two bounds: it passes AtLeast 0 and fails Above 0, which gives the
    // fallback -1.
    QTest::newRow("zero") << "0" << 0.0 << 0.0 << -1.0 << 0 << 0;
    QTest::newRow("one") << "1" << 1.0 << 1.0 << 1.0 << 1 << 1;
    // Only the unbounded read returns -3, since the whole number is read with a lowest value of 0
    // as well.
    QTest::newRow("negative") << "-3" << -3.0 << -1.0 << -1.0 << -1 << -1;
    QTest::newRow("not finite") << "inf" << -1.0 << -1.0 << -1.0 << -1 << -1;
    QTest::newRow("not a number") << "nan" << -1.0 << -1.0 << -1.0 << -1 << -1;
    QTest::newRow("text") << "text" << -1.0 << -1.0 << -1.0 << -1 << -1;
    // Blanks around a switch and the case of its letters do not count.
    QTest::newRow("a switch") << " Yes " << -1.0 << -1.0 << -1.0 << -1 << 1;
    QTest::newRow("off") << "OFF" << -1.0 << -1.0 << -1.0 << -1 << 0;
}

void TestSettings::readerRules()
{
    QFETCH(QString, stored);
    QFETCH(double, any);
    QFETCH(double, atLeastZero);
    QFETCH(double, aboveZero);
    QFETCH(int, whole);
    QFETCH(int, flag);
    const QString path = config.filePath(QStringLiteral("reader.ini"));
    // Each row starts without a file, so "not set" cannot find the key of an earlier row.
    QFile::remove(path);
    {
        QSettings settings(path, QSettings::IniFormat);
        if (!stored.isNull())
            settings.setValue(QStringLiteral("group/key"), stored);
    }
    const SettingsReader file(path);
    const QString key = QStringLiteral("group/key");
    using Bound = SettingsReader::Bound;
    QCOMPARE(file.number(key, -1), any);
    QCOMPARE(file.number(key, -1, Bound::AtLeast, 0), atLeastZero);
    QCOMPARE(file.number(key, -1, Bound::Above, 0), aboveZero);
    QCOMPARE(file.wholeNumber(key, -1, 0), whole);
    // A usable switch is read with the opposite fallback, so the result must come from the file:
    // for flag 1 the fallback is false and true is expected.
    if (flag >= 0) {
        QCOMPARE(file.flag(key, flag == 0), flag == 1);
    } else {
        // With no usable switch the answer follows the fallback, whichever it is.
        QCOMPARE(file.flag(key, true), true);
        QCOMPARE(file.flag(key, false), false);
    }
    // Text comes back unchanged, with the blanks of " Yes " kept, and an empty stored text does
    // not give way to the fallback.
    QCOMPARE(file.text(key, QStringLiteral("none")),
             stored.isNull() ? QStringLiteral("none") : stored);
}

void TestSettings::writeFile(const QByteArray &text)
{
    // Opening a file for writing does not create its folder, and this may be the first write to
    // it.
    QDir().mkpath(QFileInfo(StationSettings::settingsFile()).path());
    QFile file(StationSettings::settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

// Folders and names the operator writes in Japanese are taken as written: the file is UTF-8.
void TestSettings::writtenAsUtf8_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("log folder") << "log/folder" << QStringLiteral("/srv/成長/ログ");
    QTest::newRow("program folder") << "program/folder" << QStringLiteral("/srv/プログラム");
    QTest::newRow("ASCII as before") << "log/folder" << QStringLiteral("/srv/logs");
}

void TestSettings::writtenAsUtf8()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // Builds the section by hand: "log/folder" becomes a line "[log]" and a line "folder=" with
    // the value in UTF-8. Writing through QSettings could escape the Japanese characters and hide
    // the case under test.
    writeFile("[" + key.section(QLatin1Char('/'), 0, 0).toUtf8() + "]\n" +
              key.section(QLatin1Char('/'), 1).toUtf8() + '=' + value.toUtf8() + '\n');
    const StationSettings s = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    QCOMPARE(key == QLatin1String("log/folder") ? s.logFolder : s.programDir, value);
    QVERIFY(s.unusable.isEmpty());
}

// Each value of the file that is set but cannot be used is named with its text, in the order
// of the settings, so the window can show them; the value is ignored.
void TestSettings::unusableNamed_data()
{
    // The debug column shows what the log/debug switch ends up as, so a row can tell a value that
    // was used from one that was only reported.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("unusable");
    QTest::addColumn<bool>("debug");
    QTest::newRow("all usable") << QByteArray(
                                       "[log]\ninterval=5\ndebug=on\n[chart]\nsource=measured\n")
                                << QStringList() << true;
    // Four sections of the rule at once: a timeout of 0, a negative interval, a word that is no
    // switch and an unknown choice. The unusable "maybe" leaves debug off.
    QTest::newRow("numbers, a switch and a choice")
        << QByteArray("[adapter]\nreadTimeout=0\n[log]\ninterval=-5\ndebug=maybe\n"
                      "[chart]\nsource=sideways\n")
        << QStringList{"adapter/readTimeout=0", "log/interval=-5", "log/debug=maybe",
                       "chart/source=sideways"}
        << false;
    QTest::newRow("a Japanese text") << QByteArray("[log]\ninterval=五\n")
                                     << QStringList{QStringLiteral("log/interval=五")} << false;
    // QSettings takes an unquoted comma as a list separator, yet the report has to show the text
    // as it was typed, with the blank after the comma.
    QTest::newRow("a comma, as written")
        << QByteArray("[log]\ninterval=1, 500\n") << QStringList{"log/interval=1, 500"} << false;
}

void TestSettings::unusableNamed()
{
    QFETCH(QByteArray, file);
    writeFile(file);
    const StationSettings s = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    QTEST(s.unusable, "unusable");
    QTEST(s.logDebug, "debug");
}

#include "tst_settings.moc"
