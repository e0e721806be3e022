#pragma once

#include "sim/firstorderlag.h"

#include <QByteArray>
#include <QVector>

// The nine temperature controllers behind bus address 1, unit addresses 01 to 09, as seen from
// the frames the adapter hands them (command bytes plus whatever terminator the adapter
// appended). Times come from Clock::nowMSecs().
//
// Read "EOT uu M1 ENQ" answers the value line of 11 bytes:
//   byte 0 STX, bytes 1-2 the unit address ("01"), bytes 3-9 the measured value ("%07.1f",
//   for example 00025.0 or 01025.5), byte 10 ETX.
// With the trailing check byte switched on, the XOR of those 11 bytes follows as byte 11.
// Set "EOT uu STX S1 value ETX check" answers ACK when the check byte (XOR of EOT through ETX)
// and the value are good, and stores the set point; otherwise NAK, and nothing changes.
// Unknown units and identifiers get no answer; a silent unit ignores everything; an error
// unit answers "ER" to every read and set command and changes nothing.
class SimControllers
{
public:
    static constexpr int Units = 9;
    static constexpr double RoomTemperature = 25.0;
    static constexpr double DefaultTimeConstant = 20.0;
    // Values that still fit the seven characters of the reply.
    static constexpr double MinValue = -9999.9;
    static constexpr double MaxValue = 99999.9;
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char EOT = 0x04;
    static constexpr char ENQ = 0x05;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;

    struct Answer
    {
        bool given = false;
        // The controller's answer, without the line end the adapter adds.
        QByteArray line;
        // The unit whose set point was just stored, 0 for none.
        int setPointUnit = 0;
        // The unit that answered, 0 for none.
        int unit = 0;
    };

    SimControllers();

    Answer handle(const QByteArray &frame);

    static bool isUnit(int unit) { return unit >= 1 && unit <= Units; }
    double setPoint(int unit) const;
    double value(int unit) const;
    void setValue(int unit, double value);
    void setSilent(int unit, bool silent);
    void setError(int unit, bool error);
    void setTrailingCheckByte(bool on) { m_trailingCheck = on; }
    void setTimeConstant(double seconds);
    double timeConstant() const { return m_tau; }

    static QByteArray valueText(double value);
    static char checkByte(const QByteArray &bytes);

private:
    Answer read(int unit, const QByteArray &rest) const;
    Answer set(int unit, const QByteArray &frame);

    QVector<FirstOrderLag> m_lags;
    QVector<bool> m_silent;
    QVector<bool> m_error;
    bool m_trailingCheck = false;
    double m_tau = DefaultTimeConstant;
};
