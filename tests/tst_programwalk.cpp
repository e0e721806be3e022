/*
 * Checks ProgramWalk::ahead, which works out the running time still to come and the next hold, in
 * two ways. Each data row gives a table of steps, a running step, its pass and the expected
 * figures, and walked() must reach the same figures by calling ProgramWalk::next over and over.
 * The running step's own time is not part of the result. The long repeat is checked through
 * ahead() alone, as walking it would take billions of calls.
 */
#include "core/programwalk.h"

#include <QtTest>

using Step = ProgramWalk::Step;
using Position = ProgramWalk::Position;
Q_DECLARE_METATYPE(QVector<ProgramWalk::Step>)

namespace {

Step step(double time, const QString &group = QString(), int times = 1)
{
    Step s;
    s.time = time;
    s.group = group;
    s.times = times;
    return s;
}

// The runner's own way: step after step until the program ends or holds.
ProgramWalk::Ahead walked(const QVector<Step> &steps, Position pos)
{
    ProgramWalk::Ahead out;
    for (;;) {
        pos = ProgramWalk::next(steps, pos);
        // The size test has to come first: next() can move past the last row, and steps[pos.step]
        // would then read outside the vector.
        if (pos.step >= steps.size() || steps[pos.step].time == 0.0)
            return out;
        if (steps[pos.step].time < 0.0) {
            out.holdStep = pos.step;
            return out;
        }
        out.msecs += 1000.0 * steps[pos.step].time;
    }
}

} // namespace

class TestProgramWalk : public QObject
{
    Q_OBJECT
private slots:
    void ahead_data();
    void ahead();
    void aheadOfALongRepeat();
};

void TestProgramWalk::ahead_data()
{
    QTest::addColumn<QVector<Step>>("steps");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("pass");
    QTest::addColumn<double>("msecs");
    QTest::addColumn<int>("holdStep");
    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    QTest::newRow("two steps, then the end")
        << QVector<Step>{step(10), step(20), step(0)} << 0 << 0 << 20000.0 << -1;
    QTest::newRow("the last step running")
        << QVector<Step>{step(10), step(20), step(0)} << 1 << 0 << 0.0 << -1;
    // Row 0 is running, so 2 + 3 s remain of this pass, then two more passes of 1 + 2 + 3 s, then
    // B's 4 s: 21 s in all.
    QTest::newRow("a group of three, in its first pass")
        << QVector<Step>{step(1, a, 3), step(2, a), step(3, a), step(4, b), step(0, a)} << 0 << 0
        << (2 + 3 + 2 * 6 + 4) * 1000.0 << -1;
    QTest::newRow("the same group, last pass")
        << QVector<Step>{step(1, a, 3), step(2, a), step(3, a), step(4, b), step(0, a)} << 1 << 2
        << (3 + 4) * 1000.0 << -1;
    QTest::newRow("a hold in a later group")
        << QVector<Step>{step(5, a, 2), step(6, b), step(-1, b), step(7, a)} << 0 << 0
        << (5 + 6) * 1000.0 << 2;
    QTest::newRow("a hold met in the group's next pass")
        << QVector<Step>{step(-1, a, 2), step(4, a), step(9, b), step(0)} << 1 << 0 << 0.0 << 0;
    QTest::newRow("a group of count 0 runs once")
        << QVector<Step>{step(2, a, 0), step(3, b, 0), step(4, a), step(0, b)} << 0 << 0
        << (3 + 4) * 1000.0 << -1;
    // Only the 3 s of the last row are left: the count of 5 has no effect, since no row follows
    // the group.
    QTest::newRow("a group ending the table is not repeated")
        << QVector<Step>{step(1, b), step(2, a, 5), step(3, a)} << 1 << 0 << 3000.0 << -1;
    QTest::newRow("the table's end without a step of time 0")
        << QVector<Step>{step(1, a), step(2, b), step(3, a)} << 0 << 0 << 5000.0 << -1;
}

void TestProgramWalk::ahead()
{
    QFETCH(QVector<Step>, steps);
    QFETCH(int, step);
    QFETCH(int, pass);
    QFETCH(double, msecs);
    QFETCH(int, holdStep);
    // The position as the runner holds it: the group of the running step begins at its first
    // row with that row's count.
    Position pos{step, pass, step, 1};
    // Stops at the first row of another name, so rows that use the same name again further down
    // count as a group of their own.
    while (pos.groupStart > 0 && steps[pos.groupStart - 1].group == steps[step].group)
        --pos.groupStart;
    pos.groupTimes = steps[pos.groupStart].times;
    const ProgramWalk::Ahead computed = ProgramWalk::ahead(steps, pos);
    QCOMPARE(computed.msecs, msecs);
    QCOMPARE(computed.holdStep, holdStep);
    const ProgramWalk::Ahead byWalk = walked(steps, pos);
    QCOMPARE(byWalk.msecs, msecs);
    QCOMPARE(byWalk.holdStep, holdStep);
}

// A group repeated two billion times is counted, not walked.
void TestProgramWalk::aheadOfALongRepeat()
{
    const QVector<Step> steps{step(1, QStringLiteral("A"), 2000000000),
                              step(1, QStringLiteral("A")), step(0)};
    const ProgramWalk::Ahead ahead = ProgramWalk::ahead(steps, {0, 0, 0, 2000000000});
    // The second row of the running pass gives 1000 ms, and each of the 1999999999 passes after it
    // 2000 ms.
    QCOMPARE(ahead.msecs, 1000.0 + 2000.0 * 1999999999.0);
    QCOMPARE(ahead.holdStep, -1);
}

QTEST_APPLESS_MAIN(TestProgramWalk)
#include "tst_programwalk.moc"
