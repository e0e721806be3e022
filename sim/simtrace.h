#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

// The simulator's trace: one line per event, "<UTC time stamp> <event>", written at once so a
// crash or a kill loses nothing. Bytes outside printable ASCII, and '<' itself, are shown as
// <XX> in hex, so "<04>01M1<05>" is a read command of unit 01.
class SimTrace
{
public:
    // Longest stretch of bytes shown in one line; the rest is counted.
    static constexpr int ShownBytes = 256;

    void setDevice(QIODevice *device) { m_out = device; }
    bool isOn() const { return m_out != nullptr; }
    void write(const QString &event) const;

    static QString timeStamp(qint64 msecs);
    static QString printable(const QByteArray &bytes);
    // Seven o/x characters, shutter 0 (bit 0) first, 'o' open.
    static QString shutterPattern(int state);

private:
    QIODevice *m_out = nullptr;
};
