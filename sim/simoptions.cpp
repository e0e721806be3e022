/*
 * Turns the simulator's command line and settings file into checked values and hands them to a
 * SimChamber. parse() defines the options, settles errors, help and version, then converts the
 * values through the helpers above it, stopping at the first bad one. Its outcome decides what is
 * usable: the fields after Run, message() after Help or Error. applyTo() then carries the chamber
 * settings over; the address, port and trace file are not among them and stay in the fields for
 * the caller.
 */
#include "sim/simoptions.h"

#include <QCommandLineParser>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

bool toTimeConstant(const QString &text, double *seconds)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return false;
    *seconds = value;
    return true;
}

// Accepts whole numbers from 0 to maximum inclusive. toInt() fails on empty text, fractions and
// int overflow, so these are refused rather than cut. Callers that need a unit number must exclude
// 0 themselves.
bool toCount(const QString &text, int maximum, int *count)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0 || value > maximum)
        return false;
    *count = value;
    return true;
}

// "unit:ms" items, repeatable or as a list: 3:3500,5:100.
bool toUnitDelays(const QStringList &values, QList<QPair<int, int>> *delays)
{
    // Repeated options and comma lists flatten into one list in command-line order: 3:3500,5:30
    // gives (3, 3500) and (5, 30). A unit named twice keeps both entries. On a bad item the
    // earlier ones stay in the list, so it counts only when true is returned.
    for (const QString &value : values) {
        for (const QString &item : value.split(QLatin1Char(','))) {
            const QStringList parts = item.split(QLatin1Char(':'));
            int unit = 0;
            int msecs = 0;
            // An item without exactly one colon fails before its parts are indexed, and the extra
            // test turns away unit 0, which toCount() lets through.
            if (parts.size() != 2 || !toCount(parts[0], SimControllers::Units, &unit) || unit < 1 ||
                !toCount(parts[1], 3600 * 1000, &msecs))
                return false;
            delays->append({unit, msecs});
        }
    }
    return true;
}

// "unit:text" items, repeatable; the text is everything after the first colon, empty for a
// blank line.
bool toStrayLines(const QStringList &values, QList<QPair<int, QByteArray>> *lines)
{
    for (const QString &value : values) {
        // Splitting at the first colon only, and not at commas, keeps both usable in the text:
        // 3:a:b,c gives unit 3 the line a:b,c.
        const int colon = value.indexOf(QLatin1Char(':'));
        int unit = 0;
        if (colon < 0 || !toCount(value.left(colon), SimControllers::Units, &unit) || unit < 1)
            return false;
        lines->append({unit, value.mid(colon + 1).toUtf8()});
    }
    return true;
}

// The list 2,5,2 gives 2 and 5, in order of first mention. An empty item, as after a trailing
// comma, fails the whole option.
bool toUnits(const QStringList &values, QList<int> *units)
{
    for (const QString &value : values) {
        for (const QString &item : value.split(QLatin1Char(','))) {
            int unit = 0;
            if (!toCount(item, SimControllers::Units, &unit) || unit < 1)
                return false;
            if (!units->contains(unit))
                units->append(unit);
        }
    }
    return true;
}

} // namespace

// Fields are written as parsing proceeds, so after Error some may already hold new values. Use a
// fresh object for each call, because the unit lists are appended to and not cleared.
SimOptions::Outcome SimOptions::parse(const QStringList &arguments, const QString &settingsFile)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated MBE chamber: the GPIB-Ethernet adapter with the nine temperature "
                       "controllers (bus address 1) and the shutter controller (bus address 3)."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption listen(
        QStringLiteral("listen"),
        QStringLiteral("Listen on this loopback address (127.0.0.0/8). Default 127.0.0.1."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("TCP port. Default 1234; 0 picks a free port, named in the trace."),
        QStringLiteral("port"), QStringLiteral("1234"));
    const QCommandLineOption tau(
        QStringLiteral("time-constant"),
        QStringLiteral("Time constant of the temperature lag in seconds. Default 20, or "
                       "simulator/time-constant in %1.")
            .arg(settingsFile),
        QStringLiteral("seconds"));
    const QCommandLineOption traceOption(
        QStringLiteral("trace"),
        QStringLiteral("Append the trace to this file. Default: standard error."),
        QStringLiteral("file"));
    const QCommandLineOption silent(
        QStringLiteral("silent-unit"),
        QStringLiteral("Controller unit (1-9) that never answers. Repeatable, or a list: 2,5."),
        QStringLiteral("unit"));
    const QCommandLineOption error(
        QStringLiteral("error-unit"),
        QStringLiteral("Controller unit (1-9) that answers ER. Repeatable, or a list: 2,5."),
        QStringLiteral("unit"));
    const QCommandLineOption delay(
        QStringLiteral("reply-delay"),
        QStringLiteral("Hold every instrument answer for this many milliseconds."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption unitDelay(
        QStringLiteral("unit-delay"),
        QStringLiteral("Hold the answers of one controller unit (1-9) this many milliseconds "
                       "instead. Repeatable, or a list: 3:3500,5:30."),
        QStringLiteral("unit:ms"));
    const QCommandLineOption checkByte(
        QStringLiteral("reply-check-byte"),
        QStringLiteral("Append the XOR check byte to value replies (12 bytes instead of 11)."));
    const QCommandLineOption closeAfter(
        QStringLiteral("close-after"),
        QStringLiteral("Close each connection this many seconds after it was accepted. "
                       "Default 0, never."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption refuse(QStringLiteral("refuse-listen"),
                                    QStringLiteral("Run without listening, so every connection "
                                                   "attempt is refused."));
    const QCommandLineOption stray(
        QStringLiteral("stray-line"),
        QStringLiteral("Controller unit (1-9) that sends the line text before each answer; "
                       "an empty text sends a blank line. Repeatable: 5: or 3:junk."),
        QStringLiteral("unit:text"));
    // The default text comes from the same constant as the field's initial value, so an absent
    // option passes the range check and yields that value again.
    const QCommandLineOption readTimeoutOption(
        QStringLiteral("read-timeout"),
        QStringLiteral("How long the adapter waits for a controller's answer before it carries "
                       "out the next line, 0 to 60000 ms. Default 3000."),
        QStringLiteral("ms"), QString::number(SimChamber::DefaultReadTimeoutMs));
    const QCommandLineOption keepLate(
        QStringLiteral("keep-late-answers"),
        QStringLiteral("Keep an answer slower than the read time-out and return it as the answer "
                       "of the next read, instead of dropping it."));
    const QCommandLineOption concurrentOption(
        QStringLiteral("concurrent"),
        QStringLiteral("Carry out every line as it arrives, also while an answer is awaited; "
                       "answers still leave one at a time, with no read time-out."));
    parser.addOptions({help, version, listen, portOption, tau, traceOption, silent, error, delay,
                       unitDelay, checkByte, closeAfter, refuse, stray, readTimeoutOption, keepLate,
                       concurrentOption});

    // parse() reports problems back, where process() would print them and end the program. An
    // unknown option or a missing value ends here, even when help was asked for as well.
    if (!parser.parse(arguments))
        return fail(parser.errorText());
    // Help and version come before the value checks, so they still work beside a bad value such as
    // --port x.
    if (parser.isSet(help)) {
        m_text = parser.helpText();
        return Outcome::Help;
    }
    if (parser.isSet(version))
        return Outcome::Version;
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("Unexpected argument: %1")
                        .arg(parser.positionalArguments().constFirst()));

    // isLoopback() alone would also accept the IPv6 address ::1, which the protocol test rules
    // out.
    bool ok = address.setAddress(parser.value(listen)) &&
              address.protocol() == QAbstractSocket::IPv4Protocol && address.isLoopback();
    if (!ok)
        return fail(QStringLiteral("--listen needs a loopback address (127.0.0.0/8), not %1")
                        .arg(parser.value(listen)));
    // The number is range-checked as an int before narrowing, since 65536 cast to quint16 would
    // become 0, the request for a free port.
    int portNumber = 0;
    if (!toCount(parser.value(portOption), 65535, &portNumber))
        return fail(QStringLiteral("--port needs a number from 0 to 65535"));
    port = quint16(portNumber);

    // The option wins outright: when it is given, the settings file is not read, so a bad value
    // there does not matter. Without it, a missing key keeps the default, but an unusable value is
    // an error.
    if (parser.isSet(tau)) {
        if (!toTimeConstant(parser.value(tau), &timeConstant))
            return fail(QStringLiteral("--time-constant needs a number of seconds, 0 or more"));
    } else {
        const QSettings settings(settingsFile, QSettings::IniFormat);
        const QString key = QStringLiteral("simulator/time-constant");
        if (settings.contains(key) &&
            !toTimeConstant(settings.value(key).toString(), &timeConstant))
            return fail(QStringLiteral("%1 in %2 needs a number of seconds, 0 or more")
                            .arg(key, settingsFile));
    }

    traceFile = parser.value(traceOption);
    if (!toUnits(parser.values(silent), &silentUnits))
        return fail(QStringLiteral("--silent-unit needs units from 1 to 9"));
    if (!toUnits(parser.values(error), &errorUnits))
        return fail(QStringLiteral("--error-unit needs units from 1 to 9"));
    // An absent option supplies its declared default of 0 and takes the same path; of several, the
    // last one counts.
    if (!toCount(parser.value(delay), 3600 * 1000, &replyDelayMs))
        return fail(QStringLiteral("--reply-delay needs milliseconds, 0 to 3600000"));
    if (!toUnitDelays(parser.values(unitDelay), &unitReplyDelays))
        return fail(QStringLiteral("--unit-delay needs unit:ms, units 1 to 9, 0 to 3600000 ms"));
    if (!toCount(parser.value(closeAfter), 24 * 3600, &closeAfterSeconds))
        return fail(QStringLiteral("--close-after needs seconds, 0 to 86400"));
    if (!toStrayLines(parser.values(stray), &strayLines))
        return fail(QStringLiteral("--stray-line needs unit:text, units 1 to 9"));
    if (!toCount(parser.value(readTimeoutOption), SimChamber::MaxReadTimeoutMs, &readTimeoutMs))
        return fail(QStringLiteral("--read-timeout needs milliseconds, 0 to 60000"));
    trailingCheckByte = parser.isSet(checkByte);
    refuseListen = parser.isSet(refuse);
    keepLateAnswers = parser.isSet(keepLate);
    concurrent = parser.isSet(concurrentOption);
    return Outcome::Run;
}

// Flags that are off and counts at their defaults are not passed on, so a chamber configured
// earlier would keep its old values for them.
void SimOptions::applyTo(SimChamber &chamber) const
{
    chamber.setTimeConstant(timeConstant);
    for (int unit : silentUnits)
        chamber.setSilentUnit(unit, true);
    for (int unit : errorUnits)
        chamber.setErrorUnit(unit, true);
    if (replyDelayMs)
        chamber.setReplyDelayMs(replyDelayMs);
    // A zero is passed on here, so 3:0 reaches the chamber, unlike a general delay of 0.
    for (const QPair<int, int> &delay : unitReplyDelays)
        chamber.setUnitReplyDelayMs(delay.first, delay.second);
    if (trailingCheckByte)
        chamber.setTrailingCheckByte(true);
    if (closeAfterSeconds)
        chamber.setCloseAfterSeconds(closeAfterSeconds);
    if (refuseListen)
        chamber.setRefuseListen(true);
    if (concurrent)
        chamber.setInOrder(false);
    // 0 is a valid time-out, so the test is against the default and not for a non-zero value.
    if (readTimeoutMs != SimChamber::DefaultReadTimeoutMs)
        chamber.setReadTimeoutMs(readTimeoutMs);
    if (keepLateAnswers)
        chamber.setKeepLateAnswers(true);
    for (const QPair<int, QByteArray> &stray : strayLines)
        chamber.setStrayLine(stray.first, stray.second);
}

// The generic location carries no application name, so the folder is spelled out here, and
// programs that build the same path share the file.
QString SimOptions::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kovrel/Kovrel.ini");
}

SimOptions::Outcome SimOptions::fail(const QString &reason)
{
    m_text = reason;
    return Outcome::Error;
}
