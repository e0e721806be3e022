#pragma once

#include "core/programfile.h"

#include <QString>
#include <QVector>

#include <limits>

// Whether a cell's ramp may run, by one rule for the cell panel, the program runner and the
// check of a program before it runs: a target above the channel's limit is refused, as is a
// rise faster than its rate limit, and a channel whose limit setting cannot be read may not be
// ramped up at all (it can always be brought down).
class RampRule
{
public:
    // A channel's limits as the settings file gives them.
    struct Limits
    {
        // Highest target, deg C; NaN for none.
        double maxSetPoint = std::numeric_limits<double>::quiet_NaN();
        // Fastest rise, deg C per minute.
        double maxRate = 50.0;
        // The text of the channel's maxSetPoint or maxRate when it is set but not usable (not
        // a plain number, or a rate not above 0); null otherwise.
        QString setPointText;
        QString rateText;
    };

    enum class Refusal
    {
        None,
        // The duration is not a positive number of minutes.
        BadDuration,
        AboveLimit,
        // There is no reading to start from.
        UnknownStart,
        SetPointUnreadable,
        RateUnreadable,
        TooFast
    };

    struct Verdict
    {
        Refusal refusal = Refusal::None;
        // deg C per minute; 0 when there is no start.
        double rate = 0.0;
    };

    // A ramp from `from` (NaN: no reading) to target over minutes, checked in this order:
    // duration, limit, start, the settings' texts, rate.
    static Verdict judge(const Limits &limits, double from, double target, double minutes);

    // "channel2/maxSetPoint", "channel2/maxRate" for channel 1.
    static QString setPointKey(int ch);
    static QString rateKey(int ch);
    // A plain number: an optional sign, digits (full-width ones too) with at most one decimal
    // point, nothing else.
    static bool plainNumber(const QString &text, double *value);
    // The limits of one channel from the texts the settings file holds for its keys (null
    // for a key that is not set).
    static Limits limitsFromTexts(const QString &setPoint, const QString &rate);

    // Why a ramp was refused, in English, for the record.
    static QString reason(int ch, const Limits &limits, const Verdict &verdict, double target,
                          double minutes);

    // A program step as a run reads it: time in seconds (0 ends the program, below 0 holds),
    // group, repetition count, and the target per channel (0 or below leaves it alone).
    struct Step
    {
        double time = 0.0;
        QString group;
        int times = 1;
        QVector<double> temps;
    };

    struct StepRefusal
    {
        // Index of the step in the table.
        int step = 0;
        int channel = 0;
        double from = 0.0;
        double target = 0.0;
        Verdict verdict;
    };

    // Who sets a refusal aside until the step itself: a limit or a setting refuses the program
    // before it runs, a rate only at its step.
    static bool refusesProgram(Refusal refusal);

    // The ramps a run of the program would refuse for a limit or a rate, each step and
    // channel once, in the order the run reaches them. A step's ramp starts from the channel's
    // previous target in the program, the first one from readings[ch] (NaN: none, and then
    // only its limit is checked).
    // The steps of a program table, its targets read as numbers by the station's rule.
    static QVector<Step> steps(const QVector<ProgramFile::Row> &rows);
    static QVector<StepRefusal> check(const QVector<Step> &steps, const QVector<Limits> &limits,
                                      const QVector<double> &readings);
};
