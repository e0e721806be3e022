/*
 * Decides whether a temperature ramp may run and finds the ramps of a whole program that may not.
 * Limits come from the settings' texts, and a text that cannot be used is kept beside them, so
 * that a rise can be refused with the text in its reason. The judgement of a single ramp is the
 * core; the program check walks the rows with ProgramWalk, carries each channel's last target
 * forward as the next start, and hands every ramp to that judgement.
 */
#include "core/ramprule.h"

#include "core/numbertext.h"
#include "core/programwalk.h"

#include <QSet>

#include <cmath>

namespace {

QString general(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

QVector<RampRule::Step> RampRule::steps(const QVector<ProgramFile::Row> &rows)
{
    QVector<Step> out;
    out.reserve(rows.size());
    for (const ProgramFile::Row &row : rows) {
        Step step;
        step.time = row.time;
        step.group = row.group;
        step.times = row.times;
        for (const QString &text : row.temps)
            step.temps.append(NumberText::value(text));
        out.append(step);
    }
    return out;
}

RampRule::Verdict RampRule::judge(const Limits &limits, double from, double target, double minutes)
{
    Verdict v;
    // Written as a negation so that a NaN duration is refused too.
    if (!(minutes > 0)) {
        v.refusal = Refusal::BadDuration;
        return v;
    }
    // Comes before the start and the direction are looked at, so the limit holds without a
    // reading, and a ramp down from 900 to 850 is still refused under a limit of 800.
    if (!std::isnan(limits.maxSetPoint) && target > limits.maxSetPoint) {
        v.refusal = Refusal::AboveLimit;
        return v;
    }
    if (std::isnan(from)) {
        v.refusal = Refusal::UnknownStart;
        return v;
    }
    v.rate = (target - from) / minutes;
    // From 200 to 500 in 5 minutes is a rate of 60, which goes on to the checks below and fails
    // the default limit of 50. A fall or a level ramp leaves here, so unreadable settings cannot
    // stop a channel from being brought down.
    if (!(v.rate > 0))
        return v;
    if (!limits.setPointText.isNull())
        v.refusal = Refusal::SetPointUnreadable;
    else if (!limits.rateText.isNull())
        v.refusal = Refusal::RateUnreadable;
    else if (std::fabs(v.rate) > std::fabs(limits.maxRate))
        v.refusal = Refusal::TooFast;
    return v;
}

QString RampRule::setPointKey(int ch)
{
    return QStringLiteral("channel%1/maxSetPoint").arg(ch + 1);
}

QString RampRule::rateKey(int ch)
{
    return QStringLiteral("channel%1/maxRate").arg(ch + 1);
}

bool RampRule::plainNumber(const QString &text, double *value)
{
    const QString t = text.trimmed();
    QString ascii;
    int digits = 0;
    bool point = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'))) {
            ascii += c;
        } else if (c.isDigit()) {
            ascii += QLatin1Char(char('0' + c.digitValue()));
            ++digits;
        } else if (c == QLatin1Char('.') && !point) {
            ascii += c;
            point = true;
        } else {
            return false;
        }
    }
    bool ok = false;
    const double v = ascii.toDouble(&ok);
    // The digit count rejects a lone sign or point, and *value is left untouched on failure.
    // Exponents and commas were turned away in the loop, so "1e3" and "1,200" are not plain
    // numbers.
    if (digits == 0 || !ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

RampRule::Limits RampRule::limitsFromTexts(const QString &setPoint, const QString &rate)
{
    Limits limits;
    double v = 0.0;
    // Null means the key is not set and keeps the default. A set but unusable text has to stay
    // non-null, even when empty, because judge() tells the two apart with isNull().
    if (!setPoint.isNull()) {
        if (plainNumber(setPoint, &v))
            limits.maxSetPoint = v;
        else
            limits.setPointText = setPoint.isEmpty() ? QStringLiteral("") : setPoint;
    }
    if (!rate.isNull()) {
        if (plainNumber(rate, &v) && v > 0)
            limits.maxRate = v;
        else
            limits.rateText = rate.isEmpty() ? QStringLiteral("") : rate;
    }
    return limits;
}

QString RampRule::reason(int ch, const Limits &limits, const Verdict &verdict, double target,
                         double minutes)
{
    switch (verdict.refusal) {
    case Refusal::None:
        break;
    case Refusal::BadDuration:
        return QStringLiteral("duration %1 min is not above 0").arg(general(minutes));
    case Refusal::AboveLimit:
        return QStringLiteral("target %1 above the limit %2")
            .arg(general(target), general(limits.maxSetPoint));
    case Refusal::UnknownStart:
        return QStringLiteral("no reading to start from");
    case Refusal::SetPointUnreadable:
        // Both texts go into one arg() call, so a percent sign in the operator's text is not taken
        // for a placeholder.
        return QStringLiteral("rise while %1 is \"%2\", not a usable limit")
            .arg(setPointKey(ch), limits.setPointText);
    case Refusal::RateUnreadable:
        return QStringLiteral("rise while %1 is \"%2\", not a usable limit")
            .arg(rateKey(ch), limits.rateText);
    case Refusal::TooFast:
        return QStringLiteral("rise of %1 deg C/min faster than the limit %2")
            .arg(general(verdict.rate), general(limits.maxRate));
    }
    return QString();
}

bool RampRule::refusesProgram(Refusal refusal)
{
    return refusal == Refusal::AboveLimit || refusal == Refusal::SetPointUnreadable ||
           refusal == Refusal::RateUnreadable;
}

QVector<RampRule::StepRefusal> RampRule::check(const QVector<Step> &steps,
                                               const QVector<Limits> &limits,
                                               const QVector<double> &readings)
{
    QVector<StepRefusal> out;
    if (steps.isEmpty())
        return out;
    QVector<double> previous = readings;
    previous.resize(limits.size());
    // Channels without a reading must start as NaN; the zeros that resize() fills in would pass
    // for real readings.
    for (int ch = readings.size(); ch < limits.size(); ++ch)
        previous[ch] = std::numeric_limits<double>::quiet_NaN();
    QSet<QPair<int, int>> listed;
    const auto group = [&steps](int i) { return steps[i].group; };
    const auto times = [&steps](int i) { return steps[i].times; };
    ProgramWalk::Position pos{0, 0, 0, steps[0].times};
    // Every pass of a group after the first starts from the targets the first one left, so no
    // group is walked more than three times (the first pass, the second and the last),
    // however large its count.
    for (int visits = 0; visits <= 3 * steps.size(); ++visits) {
        if (pos.step >= steps.size() || steps[pos.step].time == 0.0)
            break;
        const Step &step = steps[pos.step];
        if (step.time > 0.0) {
            const double minutes = step.time / 60.0;
            for (int ch = 0; ch < step.temps.size() && ch < limits.size(); ++ch) {
                const double target = step.temps[ch];
                if (!(target > 0.0))
                    continue;
                const Verdict v = judge(limits[ch], previous[ch], target, minutes);
                // A missing reading is no fault of the program, so it is not listed; the ramp's
                // target still becomes the start of the next one.
                if (v.refusal != Refusal::None && v.refusal != Refusal::UnknownStart &&
                    v.refusal != Refusal::BadDuration && !listed.contains({pos.step, ch})) {
                    listed.insert({pos.step, ch});
                    out.append({pos.step, ch, previous[ch], target, v});
                }
                // Set even after a refusal, so later ramps are judged as if this target had been
                // reached.
                previous[ch] = target;
            }
        }
        pos = ProgramWalk::next(pos, steps.size(), group, times);
        // With a count of 10, the passes walked are 0, 1 and 9. Jumping to the last pass lets
        // next() leave the group in the usual way.
        if (pos.groupPass >= 2 && pos.groupPass < pos.groupTimes - 1)
            pos.groupPass = pos.groupTimes - 1;
    }
    return out;
}
