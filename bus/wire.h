#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// Byte-level encoders and decoders of the instrument commands carried over the adapter.
namespace Wire {

constexpr char EOT = 0x04;
constexpr char ENQ = 0x05;
// A controller's answers to a set point: taken, refused.
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ESC = 0x1B;
constexpr char LF = 0x0A;

// Read command for the temperature controller of channel ch (unit address ch + 1).
QByteArray readCommand(int ch);
// Set-point command of channel ch without its check byte; empty for a set point that is not
// finite, which no controller may be sent.
QByteArray setPointBody(int ch, double setPoint);
// The channel a read or set-point command is addressed to (unit address 01 to 09 after its
// EOT), -1 for any other text.
int commandChannel(const QByteArray &command);
// Exclusive OR of every byte.
char checkByte(const QByteArray &bytes);
// Set-point command of channel ch, check byte appended; empty when the body is.
QByteArray setPointCommand(int ch, double setPoint);

// A controller reply the poll accepts: an 11-byte value line or "ER".
bool isAcceptedReply(const QByteArray &line);
bool isErrorReply(const QByteArray &line);
// An 11-byte reply whose value field is a finite number: a reading of the controller.
bool hasValue(const QByteArray &line);
// The measured value in bytes 3 to 9 of an 11-byte reply; 0 when it is not a finite number.
double replyValue(const QByteArray &line);

// Shutter state byte: bit k set when shutter k is open.
quint8 shutterState(const QVector<bool> &open);
// Seven o/x characters, shutter 0 first.
QString shutterPattern(const QVector<bool> &open);
// ESC, state byte, LF: the adapter passes the byte after ESC on as data.
QByteArray shutterCommand(quint8 state);

} // namespace Wire
