#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the station on SIGTERM, SIGINT and SIGHUP (a shutdown, a logout, Ctrl+C in its terminal)
// as closing its window does, so the run's report, the exit event and the record's queue are
// written (aboutToQuit). A signal handler may do almost nothing safely: it only writes the
// signal's number into a socket pair, and the event loop, woken by a notifier on the other end,
// quits the application. One object at a time; it puts the previous handlers back when it goes.
class QuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // False when the socket pair could not be made: the signals end the process as before.
    bool isInstalled() const { return m_notifier != nullptr; }

private slots:
    void takeSignal();

private:
    QSocketNotifier *m_notifier = nullptr;
};
