#pragma once

#include <QByteArray>

// The bytes the adapter must see from the station, written out by hand so the tests do not
// share the station's own encoders.
namespace StationWire {

// What every connection starts with: the EOI query, an empty line, automatic read-back.
inline const QByteArray Opening("++eoi\n\n\n++auto 1\n");
// Switching the bus to the shutter controller, and to the temperature controllers.
inline const QByteArray ShutterPrefix("++addr 3\n++eos 3\n++eoi 1\n");
inline const QByteArray PollPrefix("++addr 1\n++eos 0\n++eoi 0\n");

inline QByteArray shutterCommand(quint8 state)
{
    return QByteArray("\x1b") + char(state) + '\n';
}

// The read command of controller unit 1 to 9, with the link's line end.
inline QByteArray readCommand(int unit)
{
    return QByteArray(1, '\x04') + '0' + char('0' + unit) + "M1\x05\n";
}

} // namespace StationWire
