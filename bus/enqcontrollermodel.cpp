/*
 * Answers the controller interface by forwarding to the Wire functions, so the bytes of commands
 * and replies are settled there and this class keeps no state.
 */
#include "bus/enqcontrollermodel.h"

#include "bus/wire.h"

QByteArray EnqControllerModel::readCommand(int ch) const
{
    return Wire::readCommand(ch);
}

QByteArray EnqControllerModel::setPointBody(int ch, double setPoint) const
{
    return Wire::setPointBody(ch, setPoint);
}

char EnqControllerModel::checkByte(const QByteArray &body) const
{
    return Wire::checkByte(body);
}

bool EnqControllerModel::answersRead(const QByteArray &line) const
{
    return Wire::isAcceptedReply(line);
}

// ACK or NAK must be the whole line; a refusal counts as an answer too.
bool EnqControllerModel::answersSetPoint(const QByteArray &line) const
{
    return line == QByteArray(1, Wire::ACK) || line == QByteArray(1, Wire::NAK) ||
           Wire::isErrorReply(line);
}

int EnqControllerModel::commandChannel(const QByteArray &command) const
{
    return Wire::commandChannel(command);
}
