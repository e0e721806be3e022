/*
 * Tests the simulator's command line and settings handling at three levels: parsing into
 * SimOptions, applying the result to a SimChamber, and running the built program as a child
 * process. The parsing tests squeeze the options into one line of text and compare it with an
 * expected line. The applying test reads back the trace that the chamber writes. The process tests
 * judge exit codes, output and trace text, and one of them also queries the running simulator over
 * TCP before stopping it by signal, so they need POSIX signals and a free loopback port.
 */
#include "kovrelversion.h"
#include "sim/simchamber.h"
#include "sim/simoptions.h"

#include <QBuffer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

// Turns the options into one line, so that a single comparison covers them and a failure shows the
// whole state at once. The field order and spelling must match Defaults and the expected texts in
// parse_data(); a new field has to be added in all of these places.
QString summary(const SimOptions &o)
{
    // Units are listed in the order the options hold them, without sorting, so the expected texts
    // also fix that order.
    QStringList silent;
    for (int unit : o.silentUnits)
        silent << QString::number(unit);
    QStringList error;
    for (int unit : o.errorUnits)
        error << QString::number(unit);
    QStringList unitDelays;
    for (const QPair<int, int> &delay : o.unitReplyDelays)
        unitDelays << QStringLiteral("%1:%2").arg(delay.first).arg(delay.second);
    QStringList strayLines;
    // The text comes last and may hold colons or commas itself: unit 9 with the text "," is
    // written as "9:,".
    for (const QPair<int, QByteArray> &stray : o.strayLines)
        strayLines << QStringLiteral("%1:%2").arg(stray.first).arg(QString::fromUtf8(stray.second));
    // Each arg() call fills the lowest-numbered marker still left, so the calls must stay in the
    // order of the markers. The call with three strings fills %4, %5 and %6 in one pass. The lists
    // after "unitdelay=" and "stray=" are joined on with +, so a percent sign in a stray line is
    // not taken for a marker.
    return QStringLiteral("%1:%2 tau=%3 trace=%4 silent=%5 error=%6 delay=%7 check=%8 close=%9 "
                          "refuse=%10")
               .arg(o.address.toString())
               .arg(o.port)
               .arg(o.timeConstant)
               .arg(o.traceFile, silent.join(QLatin1Char(',')), error.join(QLatin1Char(',')))
               .arg(o.replyDelayMs)
               .arg(int(o.trailingCheckByte))
               .arg(o.closeAfterSeconds)
               .arg(int(o.refuseListen)) +
           QStringLiteral(" unitdelay=") + unitDelays.join(QLatin1Char(',')) +
           QStringLiteral(" timeout=%1 late=%2 concurrent=%3 stray=")
               .arg(o.readTimeoutMs)
               .arg(int(o.keepLateAnswers))
               .arg(int(o.concurrent)) +
           strayLines.join(QLatin1Char(','));
}

// What summary() gives for an empty command line and no settings file. Rows in parse_data() copy
// it and replace one part, since replace() edits in place. The searched text must occur exactly
// once here: if it is missing, the row silently expects the plain defaults.
const QString Defaults =
    QStringLiteral("127.0.0.1:1234 tau=20 trace= silent= error= delay=0 check=0 close=0 refuse=0 "
                   "unitdelay= timeout=3000 late=0 concurrent=0 stray=");

// Writes an INI file for the simulator to read. QVERIFY in a helper marks the test as failed and
// returns from the helper, not from the test that called it.
void writeSettings(const QString &file, const QString &text)
{
    // QFile does not create directories, and the temporary directory starts out empty, so the path
    // down to the file has to be made first.
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile destructor flushes and closes the file on return, so the text is on disk before
    // the parser or the child process opens it.
    f.write(text.toUtf8());
}

} // namespace

// Qt Test runs the private slots as tests in the order declared, and a slot with the suffix _data
// supplies the rows for the slot of the same name. The rows are matched to the test by column name
// and type, so QFETCH must repeat both exactly.
class tst_SimOptions : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void help();
    void applyTo_data();
    void applyTo();
    void exitCodes_data();
    void exitCodes();
    void runAndStop_data();
    void runAndStop();
    void runWithoutListening();
    void version();
};

// Rows for parse(). The column "settings" is the INI text, where empty means that no file is
// written; "expected" is the summary() line and is left empty for rows that must fail.
void tst_SimOptions::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");

    const QString tau = QStringLiteral("[simulator]\ntime-constant=7.5\n");
    QTest::newRow("defaults") << QStringList() << QString() << true << Defaults;
    QTest::newRow("listen and port")
        << QStringList{"--listen", "127.0.5.3", "--port", "0"} << QString() << true
        << QStringLiteral("127.0.5.3:0 tau=20 trace= silent= error= delay=0 check=0 close=0 "
                          "refuse=0 unitdelay= timeout=3000 late=0 concurrent=0 stray=");
    QTest::newRow("option form with equals")
        << QStringList{"--port=4321"} << QString() << true
        << QString(Defaults).replace(QStringLiteral("1234"), QStringLiteral("4321"));
    QTest::newRow("time constant from the settings file")
        << QStringList() << tau << true
        << QString(Defaults).replace(QStringLiteral("tau=20"), QStringLiteral("tau=7.5"));
    QTest::newRow("option wins over the settings file")
        << QStringList{"--time-constant", "3"} << tau << true
        << QString(Defaults).replace(QStringLiteral("tau=20"), QStringLiteral("tau=3"));
    // Repeated options add up rather than replace one another, and a value can be a comma list:
    // "2" and then "4,5" give silent=2,4,5. A unit delay of 0 ms is kept as an entry of its own,
    // 7:0.
    QTest::newRow("every fault")
        << QStringList{"--silent-unit",
                       "2",
                       "--silent-unit",
                       "4,5",
                       "--error-unit",
                       "9",
                       "--reply-delay",
                       "250",
                       "--unit-delay",
                       "3:3500,5:30",
                       "--unit-delay",
                       "7:0",
                       "--reply-check-byte",
                       "--close-after",
                       "3",
                       "--refuse-listen",
                       "--trace",
                       "sim.log"}
        << QString() << true
        << QStringLiteral("127.0.0.1:1234 tau=20 trace=sim.log silent=2,4,5 error=9 delay=250 "
                          "check=1 close=3 refuse=1 unitdelay=3:3500,5:30,7:0 timeout=3000 "
                          "late=0 concurrent=0 stray=");
    QTest::newRow("read time-out and late answers")
        << QStringList{"--read-timeout", "500", "--keep-late-answers"} << QString() << true
        << QString(Defaults).replace(QStringLiteral("timeout=3000 late=0"),
                                     QStringLiteral("timeout=500 late=1"));
    QTest::newRow("read time-out 0")
        << QStringList{"--read-timeout=0"} << QString() << true
        << QString(Defaults).replace(QStringLiteral("timeout=3000"), QStringLiteral("timeout=0"));
    // The upper limit is inclusive: 60000 passes here and 60001 fails below. At the other end 0
    // passes and -1 fails.
    QTest::newRow("longest read time-out")
        << QStringList{"--read-timeout", "60000"} << QString() << true
        << QString(Defaults).replace(QStringLiteral("timeout=3000"),
                                     QStringLiteral("timeout=60000"));
    QTest::newRow("concurrent") << QStringList{"--concurrent"} << QString() << true
                                << QString(Defaults).replace(QStringLiteral("concurrent=0"),
                                                             QStringLiteral("concurrent=1"));
    // The text is all after the first colon, colons and blanks too; empty for a blank line.
    QTest::newRow("stray lines") << QStringList{"--stray-line", "5:", "--stray-line", "3:a:b c",
                                                "--stray-line=9:,"}
                                 << QString() << true
                                 << QString(Defaults).replace(
                                        QStringLiteral("stray="),
                                        QStringLiteral("stray=5:,3:a:b c,9:,"));

    // From here on the rows must be refused. A link-local address, the wildcard address and a name
    // that is no IP address all fail, which keeps the simulator on loopback.
    QTest::newRow("address off loopback")
        << QStringList{"--listen", "169.254.1.10"} << QString() << false << QString();
    QTest::newRow("any address") << QStringList{"--listen", "0.0.0.0"} << QString() << false
                                 << QString();
    QTest::newRow("not an address")
        << QStringList{"--listen", "chamber"} << QString() << false << QString();
    // One above 65535, the largest TCP port, so a value that would wrap to 0 in 16 bits has to be
    // refused instead.
    QTest::newRow("port too large")
        << QStringList{"--port", "65536"} << QString() << false << QString();
    QTest::newRow("negative time constant")
        << QStringList{"--time-constant", "-1"} << QString() << false << QString();
    // A bad value in the settings file is an error of its own; it does not fall back to the
    // default of 20.
    QTest::newRow("bad time constant in the settings file")
        << QStringList() << QStringLiteral("[simulator]\ntime-constant=slow\n") << false
        << QString();
    // Unit numbers run from 1 to 9. The rows try 10 and 0 on either side, and do so for several
    // options because each takes its own unit argument.
    QTest::newRow("unit 10") << QStringList{"--error-unit", "10"} << QString() << false
                             << QString();
    QTest::newRow("unit 0") << QStringList{"--silent-unit", "0"} << QString() << false << QString();
    QTest::newRow("negative delay")
        << QStringList{"--reply-delay", "-5"} << QString() << false << QString();
    QTest::newRow("unit delay without ms")
        << QStringList{"--unit-delay", "3"} << QString() << false << QString();
    QTest::newRow("unit delay of unit 10")
        << QStringList{"--unit-delay", "10:5"} << QString() << false << QString();
    QTest::newRow("read time-out too long")
        << QStringList{"--read-timeout", "60001"} << QString() << false << QString();
    QTest::newRow("negative read time-out")
        << QStringList{"--read-timeout", "-1"} << QString() << false << QString();
    // The whole text must be a number; leading digits followed by a unit suffix are not enough.
    QTest::newRow("read time-out not a number")
        << QStringList{"--read-timeout", "3s"} << QString() << false << QString();
    QTest::newRow("stray line without a colon")
        << QStringList{"--stray-line", "5"} << QString() << false << QString();
    QTest::newRow("stray line of unit 0")
        << QStringList{"--stray-line", "0:x"} << QString() << false << QString();
    QTest::newRow("stray line of unit 10")
        << QStringList{"--stray-line", "10:x"} << QString() << false << QString();
    QTest::newRow("stray line without a unit")
        << QStringList{"--stray-line", ":x"} << QString() << false << QString();
    QTest::newRow("unknown option") << QStringList{"--bogus"} << QString() << false << QString();
    QTest::newRow("stray argument") << QStringList{"extra"} << QString() << false << QString();
}

// Checks one command line, together with an optional settings file, against the expected outcome.
// Accepted rows compare all summarised fields; refused rows ask just for some message, so its
// wording can change freely.
void tst_SimOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, settings);
    QFETCH(bool, ok);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Kovrel/Kovrel.ini"));
    // Without settings the parser still gets this path, but no file exists there, so those rows
    // also show that a missing file is no error.
    if (!settings.isEmpty())
        writeSettings(file, settings);

    SimOptions options;
    // The program name comes first, as in argv. Without it the first real option would be taken
    // for the name and skipped.
    const SimOptions::Outcome outcome =
        options.parse(QStringList{QStringLiteral("kovrel-sim")} + arguments, file);
    QCOMPARE(outcome, ok ? SimOptions::Outcome::Run : SimOptions::Outcome::Error);
    if (ok)
        QCOMPARE(summary(options), expected);
    else
        QVERIFY(!options.message().isEmpty());
}

// Checks the help text twice: in the parser's message, where the listed options must appear, and
// on the program's standard output with exit code 0. A new option should be added to the list
// here.
void tst_SimOptions::help()
{
    SimOptions options;
    QCOMPARE(options.parse({QStringLiteral("kovrel-sim"), QStringLiteral("--help")}, QString()),
             SimOptions::Outcome::Help);
    for (const char *option :
         {"--help", "--listen", "--port", "--time-constant", "--trace", "--silent-unit",
          "--error-unit", "--reply-delay", "--unit-delay", "--reply-check-byte", "--close-after",
          "--refuse-listen", "--stray-line", "--read-timeout", "--keep-late-answers",
          "--concurrent"})
        QVERIFY2(options.message().contains(QLatin1String(option)), option);

    QProcess process;
    process.start(QStringLiteral(KOVREL_SIM_EXE), {QStringLiteral("--help")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(QString::fromUtf8(process.readAllStandardOutput())
                .contains(QLatin1String("--refuse-listen")));
}

// Rows for applyTo(), given as the trace lines in the order the chamber writes them. Switches left
// at their defaults leave no line, so the first row expects the time constant alone.
void tst_SimOptions::applyTo_data()
{
    QTest::addColumn<QStringList>("arguments");
    // The trace lines of the settings, without their time stamps.
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("defaults") << QStringList() << QStringList{"time constant 20 s"};
    // Stray lines keep their command line order, unit 5 before unit 3. CR and LF are added to the
    // given text and traced as <0D><0A>, so the blank line for unit 5 shows just those two.
    QTest::newRow("read switches") << QStringList{"--concurrent",        "--read-timeout", "500",
                                                  "--keep-late-answers", "--stray-line",   "5:",
                                                  "--stray-line",        "3:junk"}
                                   << QStringList{"time constant 20 s",
                                                  "adapter lines concurrent",
                                                  "read timeout 500 ms",
                                                  "keep late answers on",
                                                  "fault stray line unit 5 <0D><0A>",
                                                  "fault stray line unit 3 junk<0D><0A>"};
}

void tst_SimOptions::applyTo()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    SimOptions options;
    QCOMPARE(options.parse(QStringList{QStringLiteral("kovrel-sim")} + arguments, QString()),
             SimOptions::Outcome::Run);
    // Declared before the chamber, so it is destroyed after it and the chamber's trace device
    // stays valid for the chamber's whole life.
    QBuffer log;
    log.open(QIODevice::WriteOnly);
    SimChamber chamber;
    // The trace must be attached before applyTo(), because the expected lines are written while
    // the options are being applied.
    chamber.setTrace(&log);
    options.applyTo(chamber);
    QStringList events;
    // Cuts off the time stamp by dropping everything up to the first blank: "<stamp> time constant
    // 20 s" becomes "time constant 20 s". This holds as long as the stamp itself has no blank in
    // it.
    for (const QString &line :
         QString::fromUtf8(log.data()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        events << line.section(QLatin1Char(' '), 1);
    QCOMPARE(events, expected);
    // The chamber keeps the opposite sense of the option: concurrent adapter lines mean that it is
    // not in order.
    QCOMPARE(chamber.inOrder(), !options.concurrent);
    QCOMPARE(chamber.readTimeoutMs(), options.readTimeoutMs);
}

// Asking for help or the version counts as success, 0; a command line that is refused ends with 2.
void tst_SimOptions::exitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");

    QTest::newRow("help") << QStringList{"-h"} << 0;
    QTest::newRow("version") << QStringList{"--version"} << 0;
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2;
    QTest::newRow("off loopback") << QStringList{"--listen", "169.254.2.3"} << 2;
}

void tst_SimOptions::exitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, code);

    QProcess process;
    process.start(QStringLiteral(KOVREL_SIM_EXE), arguments);
    QVERIFY(process.waitForFinished(30000));
    // Checked before the code, because exitCode() means something only after a normal exit, not
    // after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
}

// Rows for runAndStop(). Together they cover both stop signals, both places for the trace, and the
// three sources of the time constant: default, settings file and option.
void tst_SimOptions::runAndStop_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("traceFile");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("timeConstantLine");

    QTest::newRow("SIGTERM, trace on standard error")
        << int(SIGTERM) << false << QString() << QStringList()
        << QStringLiteral("time constant 20 s");
    QTest::newRow("SIGINT, trace file, settings file")
        << int(SIGINT) << true << QStringLiteral("[simulator]\ntime-constant=7.5\n")
        << QStringList() << QStringLiteral("time constant 7.5 s");
    QTest::newRow("option over settings file")
        << int(SIGTERM) << true << QStringLiteral("[simulator]\ntime-constant=7.5\n")
        << QStringList{"--time-constant", "0.5"} << QStringLiteral("time constant 0.5 s");
}

// Takes the real program through a full run: start, wait for the listening line, one query over
// TCP, stop by signal, then a look at the exit and the end of the trace.
void tst_SimOptions::runAndStop()
{
    QFETCH(int, signal);
    QFETCH(bool, traceFile);
    QFETCH(QString, settings);
    QFETCH(QStringList, arguments);
    QFETCH(QString, timeConstantLine);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!settings.isEmpty())
        writeSettings(dir.filePath(QStringLiteral("config/Kovrel/Kovrel.ini")), settings);
    const QString tracePath = dir.filePath(QStringLiteral("sim.log"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the child at the temporary configuration directory, where Kovrel/Kovrel.ini was
    // written above. It is set for rows without settings too, so that the settings of the user
    // running the tests do not change the time constant.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    // Lets the system choose a free port, so runs side by side do not collide. The port is read
    // back from the trace below.
    arguments << QStringLiteral("--port") << QStringLiteral("0");
    if (traceFile)
        arguments << QStringLiteral("--trace") << tracePath;
    QString stderrText;
    // Reading removes the data from the process object, so the pieces are collected here; the
    // checks below need the whole text from the start.
    connect(&process, &QProcess::readyReadStandardError, this,
            [&] { stderrText += QString::fromUtf8(process.readAllStandardError()); });
    // Returns the whole trace so far, wherever it goes. The file is opened afresh on each call to
    // see what was added since; while it does not exist yet the result is empty and the polling
    // goes on.
    const auto trace = [&] {
        if (!traceFile)
            return stderrText;
        QFile f(tracePath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    process.start(QStringLiteral(KOVREL_SIM_EXE), arguments);
    QVERIFY(process.waitForStarted(30000));

    // The line end in the pattern matters: without it a half-written line could match and give a
    // port with its last digits missing.
    const QRegularExpression listening(QStringLiteral("listen 127\\.0\\.0\\.1:(\\d+)\\n"));
    QTRY_VERIFY_WITH_TIMEOUT(listening.match(trace()).hasMatch(), 30000);
    // Checked without waiting, so the time constant has to be in the trace by the time the
    // listening line is.
    QVERIFY(trace().contains(timeConstantLine));
    const quint16 port = quint16(listening.match(trace()).captured(1).toUInt());

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    // The socket may still be connecting; Qt buffers the data and sends it once the event loop has
    // made the connection. The literal is split after \x04 because a hex escape takes in all hex
    // digits that follow, and would swallow the "01".
    socket.write("++addr 1\n++auto 1\n++eos 0\n++eoi 0\n\x04"
                 "01M1\x05\n");
    // 13 bytes is the complete reply: 1 for STX, 9 for "0100025.0", 1 for ETX and 2 for CR LF.
    // Waiting for the full count keeps readAll() from returning a part of it.
    QTRY_COMPARE(socket.bytesAvailable(), qint64(13));
    QCOMPARE(socket.readAll(), QByteArray("\x02"
                                          "0100025.0\x03\r\n"));

    // Sent with kill() because QProcess has no call for SIGINT. The client is still connected, so
    // stopping with an open connection is covered as well.
    QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 30000);
    // A process killed by the signal's default action would be reported as CrashExit, so this
    // shows that the program caught the signal and ended by itself.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QTRY_COMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY(trace().contains(QLatin1String("stop listening\n")));
    // The stop line must be the very last one. The blank in front is the one that follows the time
    // stamp.
    QVERIFY(trace().endsWith(QLatin1String(" kovrel-sim stop\n")));
}

// With a refused listen the program must report it and keep running rather than exit, and still
// stop cleanly on request. The traced port stays 0, since no port was ever bound.
void tst_SimOptions::runWithoutListening()
{
    QProcess process;
    QString stderrText;
    connect(&process, &QProcess::readyReadStandardError, this,
            [&] { stderrText += QString::fromUtf8(process.readAllStandardError()); });
    process.start(QStringLiteral(KOVREL_SIM_EXE), {QStringLiteral("--refuse-listen"),
                                                   QStringLiteral("--port"), QStringLiteral("0")});
    QTRY_VERIFY_WITH_TIMEOUT(stderrText.contains(QLatin1String("listen 127.0.0.1:0 refused\n")),
                             30000);
    QCOMPARE(process.state(), QProcess::Running);
    // On Unix this sends SIGTERM, the same signal as in runAndStop().
    process.terminate();
    QTRY_COMPARE_WITH_TIMEOUT(process.state(), QProcess::NotRunning, 30000);
    QCOMPARE(process.exitCode(), 0);
}

void tst_SimOptions::version()
{
    QProcess process;
    process.start(QStringLiteral(KOVREL_SIM_EXE), {QStringLiteral("--version")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // trimmed() drops the line end of the output. KOVREL_VERSION has to be a string literal, as it
    // is joined to the one before it at compile time.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
             QStringLiteral("kovrel-sim " KOVREL_VERSION));
}

// Creates a QCoreApplication, which gives QProcess and QTcpSocket their event loop without needing
// a display. The moc file is included after it because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(tst_SimOptions)
#include "tst_simoptions.moc"
