/*
 * Checks the ramp rule by tables of rows: how a text is read as a number, the verdict on one ramp,
 * the walk over a whole program, and the limits taken from a settings file. Each slot ending in
 * _data fills the table that QtTest feeds, row by row, to the slot of the same name. The verdict
 * and program tests build their input in memory, through helpers that turn short texts into limits
 * and steps. The settings test writes a real file, so it relies on initTestCase having first
 * pointed the configuration folder at a temporary one.
 */
#include "core/ramprule.h"
#include "core/stationsettings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// A table column holds its values by metatype, so addColumn and QFETCH of a refusal need this
// declaration. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(RampRule::Refusal)

// Whether a ramp may run, and which steps of a program a run would refuse, by the one rule the
// cell panel, the runner and Check share; and the limits as the settings file's text gives them.
class TestRampRule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void plainNumber_data();
    void plainNumber();
    void judge_data();
    void judge();
    void check_data();
    void check();
    void limitsFromTheFile_data();
    void limitsFromTheFile();

private:
    // A member, so the folder outlives the single tests and is removed when the test object goes.
    QTemporaryDir config;
};

namespace {

using R = RampRule::Refusal;

// "450" a limit, "?text" a limit that cannot be read, "" none.
RampRule::Limits limits(const QString &setPoint, const QString &rate)
{
    // The question mark only tells the reader of a row that the text is meant to be unreadable. It
    // is cut off here, so "?1,200" goes on as "1,200" and limitsFromTexts has to find out for
    // itself. An empty text goes on as a null string, which stands for no limit.
    const auto text = [](const QString &t) {
        return t.isEmpty() ? QString() : t.startsWith(QLatin1Char('?')) ? t.mid(1) : t;
    };
    return RampRule::limitsFromTexts(text(setPoint), text(rate));
}

// Steps written "time group times temps", temps as "ch=target,ch=target".
QVector<RampRule::Step> program(const QStringList &rows)
{
    QVector<RampRule::Step> steps;
    for (const QString &row : rows) {
        // Fields a row leaves out read as empty, so "0 c 1" gives a step with no targets at all.
        const QStringList f = row.split(QLatin1Char(' '));
        RampRule::Step s;
        s.time = f.value(0).toDouble();
        s.group = f.value(1);
        s.times = f.value(2).toInt();
        // One target for each of the nine channels, and 0 means the step sets none. The row "6000
        // a 1 1=600", "60 b 1", "60 c 1 1=700" depends on this: its third ramp is expected to
        // start from 600, not from 0.
        s.temps = QVector<double>(9, 0.0);
        // The channel before the equals sign indexes the vector directly, so a row may only name
        // channels 0 to 8.
        for (const QString &t : f.value(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
            s.temps[t.section(QLatin1Char('='), 0, 0).toInt()] =
                t.section(QLatin1Char('='), 1).toDouble();
        steps.append(s);
    }
    return steps;
}

// Puts a refusal into one line that can be compared and read in a failure message. The step is
// counted from 1 and the channel from 0, so index 1, channel 1, above its limit from 300 gives
// "2:1 limit from 300".
QString describe(const RampRule::StepRefusal &r)
{
    // Picked by the numeric value of the refusal, so the names have to follow the order of the
    // enum's values.
    static const char *const names[] = {"none",           "duration",  "limit", "start",
                                        "set point text", "rate text", "rate"};
    return QStringLiteral("%1:%2 %3 from %4")
        .arg(r.step + 1)
        .arg(r.channel)
        .arg(QLatin1String(names[int(r.verdict.refusal)]))
        .arg(r.from);
}

} // namespace

void TestRampRule::initTestCase()
{
    // QtTest runs this slot first and runs no other test if it fails. The variable must be set
    // before the settings path is asked for, and test mode must be off because it would send
    // QStandardPaths to another folder. The last comparison makes sure that limitsFromTheFile
    // overwrites a file in the temporary folder and not a user's own settings.
    QVERIFY(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QStandardPaths::setTestModeEnabled(false);
    QCOMPARE(StationSettings::settingsFile(), config.filePath(QStringLiteral("Kovrel/Kovrel.ini")));
}

void TestRampRule::plainNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("plain");
    QTest::addColumn<double>("value");
    QTest::newRow("whole") << "1200" << true << 1200.0;
    QTest::newRow("spaces around") << " 1200 " << true << 1200.0;
    QTest::newRow("decimal") << "800.5" << true << 800.5;
    QTest::newRow("negative") << "-5" << true << -5.0;
    QTest::newRow("full-width digits") << QString::fromUtf8("１２００") << true << 1200.0;
    QTest::newRow("thousands comma") << "1,200" << false << 0.0;
    QTest::newRow("unit") << "1200C" << false << 0.0;
    QTest::newRow("inner space") << "1 200" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("text") << "text" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("exponent") << "1e3" << false << 0.0;
    QTest::newRow("two points") << "1.2.3" << false << 0.0;
    QTest::newRow("a point alone") << "." << false << 0.0;
}

void TestRampRule::plainNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, plain);
    QFETCH(double, value);
    // Starts at 0, which is also what the refused rows expect, so they hold whether the call
    // leaves the value alone or sets it to 0.
    double v = 0.0;
    QCOMPARE(RampRule::plainNumber(text, &v), plain);
    QCOMPARE(v, value);
}

void TestRampRule::judge_data()
{
    QTest::addColumn<QString>("maxSetPoint");
    QTest::addColumn<QString>("maxRate");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("minutes");
    QTest::addColumn<R>("refusal");
    // With no limits given, a rise may go up to 50 a minute: (400 - 100) / 10 is 30 and passes,
    // while (700 - 100) / 10 in the next row is 60 and does not.
    QTest::newRow("no limits, 30 a minute") << ""
                                            << "" << 100.0 << 400.0 << 10.0 << R::None;
    QTest::newRow("faster than 50") << ""
                                    << "" << 100.0 << 700.0 << 10.0 << R::TooFast;
    QTest::newRow("falling, any rate") << ""
                                       << "" << 700.0 << 100.0 << 1.0 << R::None;
    QTest::newRow("no duration") << ""
                                 << "" << 100.0 << 400.0 << 0.0 << R::BadDuration;
    QTest::newRow("no reading") << ""
                                << "" << double(NAN) << 400.0 << 10.0 << R::UnknownStart;
    QTest::newRow("at the limit") << "450"
                                  << "" << 100.0 << 450.0 << 20.0 << R::None;
    // The rise is only 351 in 20 minutes, well under 50 a minute, so nothing but the limit can
    // refuse it. The row before shows that a target equal to the limit still passes.
    QTest::newRow("above the limit") << "450"
                                     << "" << 100.0 << 451.0 << 20.0 << R::AboveLimit;
    // The target alone settles this one, so the limit has to be judged before the missing reading
    // is.
    QTest::newRow("above the limit without a reading")
        << "450"
        << "" << double(NAN) << 451.0 << 20.0 << R::AboveLimit;
    // 30 a minute passes under the default of 50 but not under the channel's own 20.
    QTest::newRow("the channel's own rate") << ""
                                            << "20" << 100.0 << 400.0 << 10.0 << R::TooFast;
    // A limit that cannot be read stops every rise, even this slow one of 12 a minute, instead of
    // counting as no limit. The two rows after it show that falling or staying level needs no
    // limit.
    QTest::newRow("limit unreadable, rising")
        << "?1,200"
        << "" << 100.0 << 1300.0 << 100.0 << R::SetPointUnreadable;
    QTest::newRow("limit unreadable, falling") << "?1,200"
                                               << "" << 600.0 << 300.0 << 10.0 << R::None;
    QTest::newRow("limit unreadable, flat") << "?1,200"
                                            << "" << 600.0 << 600.0 << 10.0 << R::None;
    QTest::newRow("rate unreadable, rising")
        << ""
        << "?fast" << 100.0 << 110.0 << 10.0 << R::RateUnreadable;
    // A rate of 0 is a number but no usable limit, so it is refused like an unreadable text, even
    // at 1 a minute.
    QTest::newRow("rate of 0 unusable") << ""
                                        << "0" << 100.0 << 110.0 << 10.0 << R::RateUnreadable;
    QTest::newRow("rate unreadable, falling") << ""
                                              << "?fast" << 600.0 << 300.0 << 1.0 << R::None;
}

void TestRampRule::judge()
{
    QFETCH(QString, maxSetPoint);
    QFETCH(QString, maxRate);
    QFETCH(double, from);
    QFETCH(double, target);
    QFETCH(double, minutes);
    QFETCH(R, refusal);
    const RampRule::Verdict v =
        RampRule::judge(limits(maxSetPoint, maxRate), from, target, minutes);
    QCOMPARE(v.refusal, refusal);
    // The rate is only compared for ramps that may run. It keeps its sign: 700 to 100 in one
    // minute gives -600.
    if (refusal == R::None)
        QCOMPARE(v.rate, (target - from) / minutes);
}

void TestRampRule::check_data()
{
    // Steps, the limits of channel 1 (Ga), the reading of Ga, what a run would refuse.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("maxSetPoint");
    QTest::addColumn<double>("reading");
    QTest::addColumn<QStringList>("refused");
    // Step times are in seconds and rates per minute: 25 to 300 in 600 s is 27.5 a minute, and 300
    // to 500 in 600 s is 20.
    QTest::newRow("within everything") << QStringList{"600 a 1 1=300", "600 b 1 1=500", "0 c 1"}
                                       << "1200" << 25.0 << QStringList{};
    QTest::newRow("a step above its limit")
        << QStringList{"600 a 1 1=300", "6000 b 1 1=1300", "0 c 1"} << "1200" << 25.0
        << QStringList{"2:1 limit from 300"};
    QTest::newRow("the first ramp from the reading")
        << QStringList{"60 a 1 1=100", "0 b 1"} << "" << 25.0 << QStringList{"1:1 rate from 25"};
    QTest::newRow("a later ramp from the previous target")
        << QStringList{"6000 a 1 1=600", "60 b 1", "60 c 1 1=700", "0 d 1"} << "" << 25.0
        << QStringList{"3:1 rate from 600"};
    // Without a reading the first ramp has no known start, and a run would not refuse it for that.
    // Its target still serves as the start of the second, which would also be too fast at 300 a
    // minute but is listed for its limit.
    QTest::newRow("no reading: only the limit")
        << QStringList{"60 a 1 1=1000", "60 b 1 1=1300", "0 c 1"} << "1200" << double(NAN)
        << QStringList{"2:1 limit from 1000"};
    QTest::newRow("unreadable limit: rises listed, falls not")
        << QStringList{"6000 a 1 1=600", "6000 b 1 1=300", "6000 c 1 1=400", "0 d 1"} << "?1,200"
        << 25.0 << QStringList{"1:1 set point text from 25", "3:1 set point text from 300"};
    // The group's second pass starts from its own last target, 200, not from the reading.
    QTest::newRow("a group's second pass") << QStringList{"60 g 3 1=600", "6000 g 3 1=200", "0 h 1"}
                                           << "" << 590.0 << QStringList{"1:1 rate from 200"};
    // The count is the largest int, so a walk that played out each pass would take far too long.
    // The refusal shows up in the second pass, from 200 to 600 in one minute, and is listed once
    // however often the group repeats.
    QTest::newRow("a group repeated without end ends the walk")
        << QStringList{"60 g 2147483647 1=600", "6000 g 1 1=200", "0 h 1"} << "1200" << 590.0
        << QStringList{"1:1 rate from 200"};
    // Both targets lie above the limit of 1200, so an empty list shows that neither is looked at.
    QTest::newRow("hold steps and steps after the end set nothing")
        << QStringList{"-1 a 1 1=1300", "0 b 1 1=1300"} << "1200" << 25.0 << QStringList{};
}

void TestRampRule::check()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, maxSetPoint);
    QFETCH(double, reading);
    QFETCH(QStringList, refused);
    // Nine channels, of which only channel 1 gets limits and the row's reading. The others keep
    // default limits and read 25, and no row gives them a target.
    QVector<RampRule::Limits> all(9);
    all[1] = limits(maxSetPoint, QString());
    QVector<double> readings(9, 25.0);
    readings[1] = reading;
    QStringList found;
    for (const RampRule::StepRefusal &r : RampRule::check(program(steps), all, readings))
        found << describe(r);
    QCOMPARE(found, refused);
}

void TestRampRule::limitsFromTheFile_data()
{
    // Sections count channels from 1 and the arrays from 0, so [channel2] is read back at index 1.
    // A text column is null unless the file holds a value that cannot be used.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("maxSetPoint");
    QTest::addColumn<QString>("setPointText");
    QTest::addColumn<double>("maxRate");
    QTest::addColumn<QString>("rateText");
    QTest::newRow("not set") << QByteArray("[adapter]\nhost=127.0.0.1\n") << double(NAN)
                             << QString() << 50.0 << QString();
    QTest::newRow("numbers") << QByteArray("[channel2]\nmaxSetPoint=1200\nmaxRate=20\n") << 1200.0
                             << QString() << 20.0 << QString();
    QTest::newRow("full-width digits") << QByteArray("[channel2]\nmaxSetPoint=\xef\xbc\x91\xef\xbc"
                                                     "\x92\xef\xbc\x90\xef\xbc\x90\n")
                                       << 1200.0 << QString() << 50.0 << QString();
    QTest::newRow("quoted number") << QByteArray("[channel2]\nmaxSetPoint=\"1200\"\n") << 1200.0
                                   << QString() << 50.0 << QString();
    // QSettings splits an unquoted value at its commas into a list, so the text has to be put
    // together again to be reported as it was typed.
    QTest::newRow("a list to the settings, one text here")
        << QByteArray("[channel2]\nmaxSetPoint=1,200\n") << double(NAN) << "1,200" << 50.0
        << QString();
    QTest::newRow("with its unit") << QByteArray("[channel2]\nmaxSetPoint = 1200C\n") << double(NAN)
                                   << "1200C" << 50.0 << QString();
    QTest::newRow("inner space") << QByteArray("[channel2]\nmaxSetPoint=1 200\n") << double(NAN)
                                 << "1 200" << 50.0 << QString();
    // A key without a value gives an empty text that is not null, which sets it apart from a key
    // that is not there.
    QTest::newRow("empty") << QByteArray("[channel2]\nmaxSetPoint=\n") << double(NAN) << "" << 50.0
                           << QString();
    // The rate falls back to 50 while the text is kept, so the number alone does not show that the
    // setting was unusable.
    QTest::newRow("rate not a number")
        << QByteArray("[channel2]\nmaxRate=nan\n") << double(NAN) << QString() << 50.0 << "nan";
    QTest::newRow("rate not above 0")
        << QByteArray("[channel2]\nmaxRate=-5\n") << double(NAN) << QString() << 50.0 << "-5";
    QTest::newRow("other channels' keys")
        << QByteArray("[channel1]\nmaxSetPoint=x\n[channel3]\nmaxRate=x\n") << double(NAN)
        << QString() << 50.0 << QString();
}

void TestRampRule::limitsFromTheFile()
{
    QFETCH(QByteArray, file);
    QFETCH(double, maxSetPoint);
    QFETCH(QString, setPointText);
    QFETCH(double, maxRate);
    QFETCH(QString, rateText);
    // QFile creates no folders, so opening the file would fail without this.
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("Kovrel"))));
    {
        // The block closes the file, which flushes it, before the settings are read. Truncating
        // keeps the bytes of an earlier row out of this one.
        QFile out(StationSettings::settingsFile());
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
    }
    const StationSettings s = StationSettings::fromArguments({QStringLiteral("Kovrel")});
    // NaN is not equal to itself, so the limits are compared as text, where two unset ones both
    // read "nan".
    QCOMPARE(QString::number(s.maxSetPoint[1]), QString::number(maxSetPoint));
    QCOMPARE(s.maxSetPointText[1], setPointText);
    // QString counts null and empty as equal, so the comparison above cannot tell a missing key
    // from an empty one.
    QCOMPARE(s.maxSetPointText[1].isNull(), setPointText.isNull());
    QCOMPARE(s.maxRate[1], maxRate);
    QCOMPARE(s.maxRateText[1], rateText);
    QCOMPARE(s.maxRateText[1].isNull(), rateText.isNull());
}

QTEST_GUILESS_MAIN(TestRampRule)
#include "tst_ramprule.moc"
