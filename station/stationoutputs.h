#pragma once

#include "station/stationsink.h"

#include <QObject>

#include <memory>
#include <vector>

class StationModel;

// The station's outputs in one list: each notification of the model goes to every sink, in
// the order they were added, one sink's call ending before the next sink's begins. A sink that
// makes the model notify again (the alarm conditions raising an alarm over a cycle's readings)
// has that notification go round every sink before the first one goes on to the next sink.
class StationOutputs : public QObject
{
    Q_OBJECT
public:
    explicit StationOutputs(StationModel *model, QObject *parent = nullptr);
    ~StationOutputs() override;

    // Owned from now on; it gets the model's notifications after the sinks added before it.
    void add(std::unique_ptr<StationSink> sink);
    int count() const { return int(m_sinks.size()); }

private:
    std::vector<std::unique_ptr<StationSink>> m_sinks;
};
