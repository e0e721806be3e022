/*
 * Builds the byte strings for the temperature controllers and the shutter controller, and sorts
 * and decodes the lines that come back. A set point passes through setPointBody() and then
 * checkByte(). Callers need hasValue() before replyValue(), whose 0 can be a real reading or an
 * unreadable field.
 */
#include "bus/wire.h"

#include "core/numbertext.h"

#include <cmath>

namespace Wire {

QByteArray readCommand(int ch)
{
    QByteArray cmd;
    // The address has one digit for the channel, so ch must be 0 to 8: channel 2 gives EOT, 03M1,
    // ENQ.
    cmd.append(EOT).append('0').append(char('1' + ch)).append("M1").append(ENQ);
    return cmd;
}

int commandChannel(const QByteArray &command)
{
    if (command.size() < 3 || command[0] != EOT || command[1] != '0' || command[2] < '1' ||
        command[2] > '9')
        return -1;
    return command[2] - '1';
}

QByteArray setPointBody(int ch, double setPoint)
{
    if (!std::isfinite(setPoint))
        return QByteArray();
    QByteArray cmd;
    cmd.append(EOT).append('0').append(char('1' + ch)).append(STX).append("S1");
    // Padded with zeros to six characters, sign included: 25 becomes 0025.0 and -5 becomes -005.0.
    cmd.append(QString::asprintf("%06.1f", setPoint).toLatin1()).append(ETX);
    return cmd;
}

char checkByte(const QByteArray &bytes)
{
    char x = 0;
    for (char c : bytes)
        x ^= c;
    return x;
}

QByteArray setPointCommand(int ch, double setPoint)
{
    QByteArray cmd = setPointBody(ch, setPoint);
    return cmd.isEmpty() ? cmd : cmd.append(checkByte(cmd));
}

bool isErrorReply(const QByteArray &line)
{
    return line == "ER";
}

bool isAcceptedReply(const QByteArray &line)
{
    return line.size() == 11 || isErrorReply(line);
}

bool hasValue(const QByteArray &line)
{
    return line.size() == 11 && NumberText::isNumber(QString::fromLatin1(line.mid(3, 7)));
}

double replyValue(const QByteArray &line)
{
    return NumberText::value(QString::fromLatin1(line.mid(3, 7)));
}

quint8 shutterState(const QVector<bool> &open)
{
    quint8 state = 0;
    // Stopping at seven keeps bit 7 clear; shutters 0 and 2 open give 5.
    for (int k = 0; k < open.size() && k < 7; ++k)
        if (open[k])
            state |= quint8(1u << k);
    return state;
}

QString shutterPattern(const QVector<bool> &open)
{
    QString text;
    for (bool o : open)
        text.append(o ? QLatin1Char('o') : QLatin1Char('x'));
    return text;
}

QByteArray shutterCommand(quint8 state)
{
    QByteArray cmd;
    // Shutters 1 and 3 open make the state 0x0A, the same byte as LF, so the ESC must precede it.
    cmd.append(ESC).append(char(state)).append(LF);
    return cmd;
}

} // namespace Wire
