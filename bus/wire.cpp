#include "wire.h"

namespace Wire {

QByteArray readCommand(int ch)
{
    QByteArray cmd;
    cmd.append(EOT).append('0').append(char('1' + ch)).append("M1").append(ENQ);
    return cmd;
}

QByteArray setPointBody(int ch, double setPoint)
{
    QByteArray cmd;
    cmd.append(EOT).append('0').append(char('1' + ch)).append(STX).append("S1");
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
    return cmd.append(checkByte(cmd));
}

bool isErrorReply(const QByteArray &line)
{
    return line == "ER";
}

bool isAcceptedReply(const QByteArray &line)
{
    return line.size() == 11 || isErrorReply(line);
}

double replyValue(const QByteArray &line)
{
    return line.mid(3, 7).toDouble();
}

quint8 shutterState(const QVector<bool> &open)
{
    quint8 state = 0;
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
    cmd.append(ESC).append(char(state)).append(LF);
    return cmd;
}

} // namespace Wire
