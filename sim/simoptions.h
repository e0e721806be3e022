#pragma once

#include "sim/simchamber.h"
#include "sim/simcontrollers.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The settings of kovrel-sim: each from its command-line option, the time constant else from
// the settings file shared with the station ("simulator/time-constant"), else the default.
class SimOptions
{
public:
    enum class Outcome
    {
        Run,
        Help,
        Version,
        Error
    };

    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 1234;
    double timeConstant = SimControllers::DefaultTimeConstant;
    // Empty: standard error.
    QString traceFile;
    QList<int> silentUnits;
    QList<int> errorUnits;
    int replyDelayMs = 0;
    // Unit and milliseconds, from --unit-delay.
    QList<QPair<int, int>> unitReplyDelays;
    bool trailingCheckByte = false;
    int closeAfterSeconds = 0;
    bool refuseListen = false;
    int readTimeoutMs = SimChamber::DefaultReadTimeoutMs;
    bool keepLateAnswers = false;
    bool concurrent = false;
    // Unit and line, from --stray-line; a later one for the same unit wins.
    QList<QPair<int, QByteArray>> strayLines;

    // arguments[0] is the program name, as in QCoreApplication::arguments().
    Outcome parse(const QStringList &arguments, const QString &settingsFile);
    // The help text after Outcome::Help, the reason after Outcome::Error.
    QString message() const { return m_text; }
    void applyTo(SimChamber &chamber) const;

    // Kovrel/Kovrel.ini under the user's configuration folder.
    static QString settingsFile();

private:
    Outcome fail(const QString &reason);

    QString m_text;
};
