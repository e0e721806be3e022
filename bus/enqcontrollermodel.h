#pragma once

#include "bus/controllermodel.h"

// The station's temperature controllers: all nine at bus address 1, each chosen by its unit
// address 01 to 09 inside the command; a read is polled with EOT ... ENQ, a set point sent as
// text between STX and ETX with an exclusive-OR check byte. The adapter ends each command with
// CR LF (eos 0) and asserts no EOI. A read is answered by an 11-byte line or "ER", a set point
// by ACK, NAK or "ER".
class EnqControllerModel : public ControllerModel
{
public:
    int address() const override { return 1; }
    int eos() const override { return 0; }
    int eoi() const override { return 0; }
    QByteArray readCommand(int ch) const override;
    QByteArray setPointBody(int ch, double setPoint) const override;
    char checkByte(const QByteArray &body) const override;
    bool answersRead(const QByteArray &line) const override;
    bool answersSetPoint(const QByteArray &line) const override;
    int commandChannel(const QByteArray &command) const override;
};
