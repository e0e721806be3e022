#pragma once

#include <QByteArray>
#include <QVector>

// The GPIB-Ethernet adapter's side of the connection as a pure byte parser: it splits what the
// station writes into lines, runs the "++" commands on its own settings and turns every other
// line into the frame the instrument at the selected address receives. It never blocks, never
// reads a clock and keeps at most MaxLineLength bytes of an unfinished line.
//
// Settings at power-up: address 0 (no instrument there), auto 0, eos 0 (CR LF), eoi 1. They
// survive a new connection; a partial line does not (resetLine()).
class SimAdapter
{
public:
    static constexpr int MaxLineLength = 64 * 1024;
    static constexpr int MaxAddress = 30;
    static constexpr char ESC = 0x1B;

    struct Event
    {
        enum Kind
        {
            // An adapter command line; answer holds the reply line of a query.
            Command,
            // A data line: bytes is the frame as the instrument receives it.
            Data,
            // A line grew past MaxLineLength; it is dropped up to its LF.
            Dropped
        };
        Kind kind = Data;
        QByteArray bytes;
        // Reply line of a query, CR LF ended; empty for settings and data.
        QByteArray answer;
        // Command: name and value were understood (an unknown or out-of-range one changes nothing).
        bool accepted = true;
        // Data: the settings the frame went out with; Command: the settings after it.
        int address = 0;
        bool readBack = false;
        bool eoi = true;
        int eos = 0;
        // Data: nothing came before the line end. The adapter sends such a line to no
        // instrument and reads nothing back; bytes holds the terminator alone.
        bool empty = false;
    };

    QVector<Event> feed(const QByteArray &bytes);
    void resetLine();

    int address() const { return m_addr; }
    bool autoMode() const { return m_autoOn; }
    int eos() const { return m_eosMode; }
    int eoi() const { return m_eoiOn ? 1 : 0; }
    // Bytes of the unfinished line held so far.
    int pendingBytes() const { return int(m_line.size()); }

private:
    void take(char c, bool escapedByte, QVector<Event> &events);
    void endLine(QVector<Event> &events);
    Event command(const QByteArray &text);
    QByteArray terminator() const;

    QByteArray m_line;
    bool m_escaped = false;
    // Whether the line's first two bytes so far are unescaped '+'.
    bool m_plainStart = true;
    // The line ends in a CR that did not follow ESC, so it belongs to the line end.
    bool m_trailingCr = false;
    bool m_overflowing = false;

    int m_addr = 0;
    bool m_autoOn = false;
    int m_eosMode = 0;
    bool m_eoiOn = true;
};
