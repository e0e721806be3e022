#pragma once

#include <QByteArray>

// One kind of temperature controller as the bus drives it: where it sits on the bus, how the
// adapter ends what it is sent, its two commands and which lines answer them. Channels are
// counted from 0; a command is the text the link sends, without the link's line end.
class ControllerModel
{
public:
    virtual ~ControllerModel() = default;

    // The controllers' bus address, and the adapter's terminator and EOI modes for them.
    virtual int address() const = 0;
    virtual int eos() const = 0;
    virtual int eoi() const = 0;

    // Reads the measured value of channel ch.
    virtual QByteArray readCommand(int ch) const = 0;
    // The set-point command of channel ch without its check byte; empty for a set point no
    // controller may be sent.
    virtual QByteArray setPointBody(int ch, double setPoint) const = 0;
    // The check byte the controllers expect after a command body.
    virtual char checkByte(const QByteArray &body) const = 0;
    // The whole set-point command, check byte appended; empty when the body is.
    QByteArray setPointCommand(int ch, double setPoint) const
    {
        QByteArray command = setPointBody(ch, setPoint);
        if (!command.isEmpty())
            command.append(checkByte(command));
        return command;
    }

    // The line answers a read (a reading or an error reply), or a set point.
    virtual bool answersRead(const QByteArray &line) const = 0;
    virtual bool answersSetPoint(const QByteArray &line) const = 0;
    // The channel a read or set-point command is addressed to; -1 for any other text.
    virtual int commandChannel(const QByteArray &command) const = 0;
};
