/*
 * Turns three Qt signals of the model into plain virtual calls, so a sink need not be a QObject
 * and is reached through its StationSink overrides alone.
 */
#include "station/stationoutputs.h"

#include "station/stationmodel.h"

StationOutputs::StationOutputs(StationModel *model, QObject *parent) : QObject(parent)
{
    // By index: a sink added while a notification goes round gets it too, and no iterator is
    // left dangling.
    connect(model, &StationModel::cycleFinished, this,
            [this](qint64 msecs, const ReadingsRow &row) {
                for (size_t i = 0; i < m_sinks.size(); ++i)
                    m_sinks[i]->readingsTaken(msecs, row);
            });
    connect(model, &StationModel::eventRecorded, this, [this](const RecordEvent &event) {
        for (size_t i = 0; i < m_sinks.size(); ++i)
            m_sinks[i]->eventRecorded(event);
    });
    connect(model, &StationModel::alarmsChanged, this, [this](const QVector<Alarm> &alarms) {
        for (size_t i = 0; i < m_sinks.size(); ++i)
            m_sinks[i]->alarmsChanged(alarms);
    });
}

// The connections have this object as their context, so Qt ends them with it.
StationOutputs::~StationOutputs() = default;

void StationOutputs::add(std::unique_ptr<StationSink> sink)
{
    // Null is dropped here because the loops call through each entry unchecked.
    if (sink)
        m_sinks.push_back(std::move(sink));
}
