/*
 * Answers the command frames sent to the simulated temperature controllers and models each
 * temperature with a first-order lag. handle() checks the address and the silent flag, then passes
 * the frame to read() or set(). A good set command moves the target of the unit's lag, and later
 * reads report the lag's value at the current clock time. Silent and error units leave their lag's
 * target as it was.
 */
#include "sim/simcontrollers.h"

#include "base/clock.h"

#include <QString>

#include <cmath>

namespace {

// What may follow a command: the terminator of any end-of-string mode.
bool isTerminator(const QByteArray &rest)
{
    return rest.isEmpty() || rest == "\r\n" || rest == "\r" || rest == "\n";
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A plain decimal number, as "%06.1f" writes it: optional sign, digits, optional fraction.
bool parseValue(const QByteArray &text, double *value)
{
    int i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    int digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0 || i != text.size())
        return false;
    bool ok = false;
    *value = text.toDouble(&ok);
    // A long enough run of digits passes the scan yet overflows a double, so the result is checked
    // too.
    return ok && std::isfinite(*value);
}

} // namespace

SimControllers::SimControllers()
    : m_lags(Units, FirstOrderLag(RoomTemperature, DefaultTimeConstant, Clock::nowMSecs())),
      m_silent(Units, false), m_error(Units, false)
{
}

SimControllers::Answer SimControllers::handle(const QByteArray &frame)
{
    // Six bytes is the length of the shortest read command, EOT 01 M1 ENQ, and makes the fixed
    // indexes below valid.
    if (frame.size() < 6 || frame[0] != EOT || frame[1] != '0' || !isDigit(frame[2]))
        return {};
    const int unit = frame[2] - '0';
    // Silence wins over the error state, because read() and set() are then not reached.
    if (!isUnit(unit) || m_silent[unit - 1])
        return {};
    Answer answer;
    if (frame.mid(3, 3) == QByteArray("M1") + ENQ)
        answer = read(unit, frame.mid(6));
    else if (frame.mid(3, 3) == QByteArray(1, STX) + "S1")
        answer = set(unit, frame);
    if (answer.given)
        answer.unit = unit;
    return answer;
}

SimControllers::Answer SimControllers::read(int unit, const QByteArray &rest) const
{
    Answer answer;
    if (!isTerminator(rest))
        return answer;
    answer.given = true;
    if (m_error[unit - 1]) {
        answer.line = "ER";
        return answer;
    }
    answer.line.append(STX).append('0').append(char('0' + unit));
    answer.line.append(valueText(value(unit))).append(ETX);
    if (m_trailingCheck)
        answer.line.append(checkByte(answer.line));
    return answer;
}

SimControllers::Answer SimControllers::set(int unit, const QByteArray &frame)
{
    Answer answer;
    answer.given = true;
    if (m_error[unit - 1]) {
        answer.line = "ER";
        return answer;
    }
    // NAK is preset, so each early return below refuses the command with the lag untouched.
    answer.line = QByteArray(1, NAK);
    // The check byte is the byte right after ETX; a terminator may follow it. For a well-formed
    // command it lies in 0x40-0x7F ('S' is the only byte with bit 6 set), so it is never
    // mistaken for a line end or an ESC.
    const int etx = frame.indexOf(ETX, 6);
    if (etx < 0 || etx + 1 >= frame.size())
        return answer;
    // For EOT 01 STX S1 0100.0 ETX, the ETX is byte 12 and byte 13 must be 0x79, the XOR of bytes
    // 0 to 12.
    if (checkByte(frame.left(etx + 1)) != frame[etx + 1] || !isTerminator(frame.mid(etx + 2)))
        return answer;
    double sp = 0;
    // An out-of-range set point is refused here, whereas setValue() clamps.
    if (!parseValue(frame.mid(6, etx - 6), &sp) || sp < MinValue || sp > MaxValue)
        return answer;
    m_lags[unit - 1].setTarget(sp, Clock::nowMSecs());
    answer.line = QByteArray(1, ACK);
    answer.setPointUnit = unit;
    return answer;
}

double SimControllers::setPoint(int unit) const
{
    return isUnit(unit) ? m_lags[unit - 1].target() : 0.0;
}

double SimControllers::value(int unit) const
{
    return isUnit(unit) ? m_lags[unit - 1].valueAt(Clock::nowMSecs()) : 0.0;
}

void SimControllers::setValue(int unit, double value)
{
    if (isUnit(unit) && std::isfinite(value))
        m_lags[unit - 1].setValue(qBound(MinValue, value, MaxValue), Clock::nowMSecs());
}

void SimControllers::setSilent(int unit, bool on)
{
    if (isUnit(unit))
        m_silent[unit - 1] = on;
}

void SimControllers::setError(int unit, bool on)
{
    if (isUnit(unit))
        m_error[unit - 1] = on;
}

void SimControllers::setTimeConstant(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    m_tau = seconds;
    // One clock reading serves all lags, so they change over at the same instant.
    const qint64 now = Clock::nowMSecs();
    for (FirstOrderLag &lag : m_lags)
        lag.setTimeConstant(seconds, now);
}

QByteArray SimControllers::valueText(double value)
{
    // The width counts the sign and the point, so -5 gives -0005.0; the clamp keeps the text at
    // seven characters.
    return QString::asprintf("%07.1f", qBound(MinValue, value, MaxValue)).toLatin1();
}

char SimControllers::checkByte(const QByteArray &bytes)
{
    char x = 0;
    for (char c : bytes)
        x ^= c;
    return x;
}
