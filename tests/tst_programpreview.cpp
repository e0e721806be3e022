/*
 * Checks how ProgramPreview::build unrolls a table into timed steps, groups and refused ramps. The
 * result is flattened into short strings, one each for steps, groups and refusals, so that a data
 * row can state the whole outcome and a failure shows it in full. limits() and readings() supply
 * the other two inputs of build. A last test covers a repeat count so large that the unrolling is
 * cut short.
 */
#include "core/programpreview.h"
#include "core/programwalk.h"

#include <QtTest>

#include <cmath>

Q_DECLARE_METATYPE(QVector<ProgramFile::Row>)

namespace {

// A row of time seconds in group (count times), the first cell's target be ("0": none) and
// the first shutter open when open.
ProgramFile::Row row(double time, const QString &group, int times, const QString &be,
                     bool open = false)
{
    ProgramFile::Row r = ProgramFile::newRow();
    r.time = time;
    r.group = group;
    r.times = times;
    r.temps[0] = be;
    r.shutters[0] = open;
    return r;
}

// The same limits for each channel. The tables below fix what the rate means: a rise of 100 in 60
// s is refused at 50, while 10 in 30 s is accepted.
QVector<RampRule::Limits> limits()
{
    RampRule::Limits limit;
    limit.maxSetPoint = 800.0;
    limit.maxRate = 50.0;
    return QVector<RampRule::Limits>(ProgramFile::TempFields, limit);
}

// Channels other than the first stay without a reading; passing NAN leaves the first without one
// too.
QVector<double> readings(double be)
{
    QVector<double> out(ProgramFile::TempFields, NAN);
    out[0] = be;
    return out;
}

// "row/pass@start+length", "h" for a hold, "o" for the first shutter open, ">target" for the
// first cell's set point at the step's end.
QString stepsText(const ProgramPreview &preview)
{
    QStringList out;
    for (const ProgramPreview::Step &s : preview.steps) {
        // Rows and passes count from 0 here, so "1/2" is the second row in its third pass.
        QString text = QStringLiteral("%1/%2@%3").arg(s.row).arg(s.pass).arg(s.start);
        text += s.hold ? QStringLiteral("h") : QStringLiteral("+%1").arg(s.length);
        if (s.shutters & 1u)
            text += QLatin1Char('o');
        // NAN stands for a channel with no set point known yet, and the step's text then leaves
        // the target out.
        if (!std::isnan(s.to[0]))
            text += QStringLiteral(">%1").arg(s.to[0]);
        out << text;
    }
    return out.join(QLatin1Char(' '));
}

// "name[first-last]xpasses@start-end".
QString groupsText(const ProgramPreview &preview)
{
    QStringList out;
    for (const ProgramPreview::Group &g : preview.groups)
        out << QStringLiteral("%1[%2-%3]x%4@%5-%6")
                   .arg(g.name)
                   .arg(g.firstRow)
                   .arg(g.lastRow)
                   .arg(g.passes)
                   .arg(g.start)
                   .arg(g.end);
    return out.join(QLatin1Char(' '));
}

// "row/pass:channel:from>target" per refused ramp, with its reason checked to be named.
QString refusalsText(const ProgramPreview &preview)
{
    QStringList out;
    for (const ProgramPreview::Step &s : preview.steps) {
        for (int i = 0; i < s.refusals.size(); ++i) {
            const RampRule::StepRefusal &r = s.refusals[i];
            // The reasons run parallel to the refusals. value() gives an empty string when there
            // are too few, so a missing reason shows as "?" and fails the comparison.
            out << QStringLiteral("%1/%2:%3:%4>%5%6")
                       .arg(s.row)
                       .arg(s.pass)
                       .arg(r.channel)
                       .arg(r.from)
                       .arg(r.target)
                       .arg(s.reasons.value(i).isEmpty() ? QStringLiteral("?") : QString());
        }
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestProgramPreview : public QObject
{
    Q_OBJECT

private slots:
    void unrolls_data();
    void unrolls();
    void hugeCountIsCut();
};

void TestProgramPreview::unrolls_data()
{
    QTest::addColumn<QVector<ProgramFile::Row>>("rows");
    QTest::addColumn<double>("reading");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<double>("total");

    const QString none = ProgramFile::NoGroup;
    // A target of "0" keeps the earlier set point, so 2/0 still shows 430. The hold takes no time:
    // the step after it starts at 210 too. The row of time 0 ends the program and belongs to no
    // group, and the 100 s row behind it is not reached: 60 + 3 * 50 + 10 = 220.
    QTest::newRow("groups, repeats, a hold, a refused step")
        << QVector<ProgramFile::Row>{row(60, none, 1, "420"),  row(30, "A", 3, "430", true),
                                     row(20, "A", 1, "0"),     row(-1, none, 1, "0"),
                                     row(10, none, 1, "1000"), row(0, none, 1, "0"),
                                     row(100, none, 1, "0")}
        << 400.0
        << "0/0@0+60>420 1/0@60+30o>430 2/0@90+20>430 1/1@110+30o>430 2/1@140+20>430 "
           "1/2@160+30o>430 2/2@190+20>430 3/0@210h>430 4/0@210+10>1000"
        << QString("%1[0-0]x1@0-60 A[1-2]x3@60-210 %1[3-4]x1@210-220").arg(none) << "4/0:0:430>1000"
        << 220.0;
    // The first pass starts at the reading of 500 and has nothing to ramp. The second starts from
    // the 400 left by row 1 and would rise 100 in 60 s, which is refused. The equally steep fall
    // to 400 is accepted.
    QTest::newRow("too fast only on the second pass")
        << QVector<ProgramFile::Row>{row(60, "C", 2, "500"), row(60, "C", 1, "400"),
                                     row(0, none, 1, "0")}
        << 500.0 << "0/0@0+60>500 1/0@60+60>400 0/1@120+60>500 1/1@180+60>400"
        << "C[0-1]x2@0-240"
        << "0/1:0:400>500" << 240.0;
    // With no reading the hold shows no target, its 300 does not serve as a start, and the ramp is
    // refused from nan. The table has no row of time 0, and its last row still counts towards the
    // total.
    QTest::newRow("first ramp without a reading keeps no start")
        << QVector<ProgramFile::Row>{row(-5, none, 1, "300"), row(60, none, 1, "900")}
        << double(NAN) << "0/0@0h 1/0@0+60>900" << QString("%1[0-1]x1@0-60").arg(none)
        << "1/0:0:nan>900" << 60.0;
    QTest::newRow("empty table") << QVector<ProgramFile::Row>{} << 400.0 << ""
                                 << ""
                                 << "" << 0.0;
    QTest::newRow("first row ends it")
        << QVector<ProgramFile::Row>{row(0, none, 1, "500"), row(60, none, 1, "500")} << 400.0 << ""
        << ""
        << "" << 0.0;
}

void TestProgramPreview::unrolls()
{
    QFETCH(QVector<ProgramFile::Row>, rows);
    QFETCH(double, reading);
    const ProgramPreview preview = ProgramPreview::build(rows, limits(), readings(reading));
    QTEST(stepsText(preview), "steps");
    QTEST(groupsText(preview), "groups");
    QTEST(refusalsText(preview), "refused");
    QTEST(preview.total, "total");
    // None of these tables is long enough to be cut.
    QVERIFY(!preview.cut);
}

void TestProgramPreview::hugeCountIsCut()
{
    const ProgramPreview preview = ProgramPreview::build(
        {row(1, "B", 1000000, "0"), row(2, "B", 1, "0"), row(0, ProgramFile::NoGroup, 1, "0")},
        limits(), readings(400.0));
    QVERIFY(preview.cut);
    QCOMPARE(preview.steps.size(), ProgramWalk::LookAheadSteps);
    // Each pass has two steps, so the steps kept make half as many passes, and the last of them is
    // one less when counted from 0. This needs LookAheadSteps to be even.
    QCOMPARE(preview.steps.last().pass, ProgramWalk::LookAheadSteps / 2 - 1);
    QCOMPARE(preview.groups.size(), 1);
    // The group reports the passes that were unrolled, not the million asked for.
    QCOMPARE(preview.groups[0].passes, ProgramWalk::LookAheadSteps / 2);
    // Passes of 1 + 2 s average 1.5 s a step, so the total covers just the steps kept.
    QCOMPARE(preview.total, 1.5 * ProgramWalk::LookAheadSteps);
}

QTEST_GUILESS_MAIN(TestProgramPreview)
#include "tst_programpreview.moc"
