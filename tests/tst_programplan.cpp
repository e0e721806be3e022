/*
 * Checks ProgramPlan::plannedSeconds in two ways: against totals worked out by hand and against
 * walk(), a plain loop that steps through each pass of each group. knownTables holds both to the
 * same numbers, so the loop is itself tested before matchesTheWalk relies on it for 600 generated
 * tables. Counts too large to loop over are compared with a formula instead.
 */
#include "core/programplan.h"

#include <QRandomGenerator>
#include <QtTest>

using Steps = QVector<ProgramPlan::Step>;
Q_DECLARE_METATYPE(Steps)

class TestProgramPlan : public QObject
{
    Q_OBJECT
private slots:
    void knownTables_data();
    void knownTables();
    void hugeCountsAreNotWalked();
    void matchesTheWalk_data();
    void matchesTheWalk();
};

namespace {

// The planned total as the check button once computed it: walking every group as often as
// its count asks.
double walk(const Steps &s)
{
    // An empty table has no first row to take a count from.
    if (s.isEmpty())
        return 0.0;
    int times = s[0].times;
    int start = 0;
    int pass = 0;
    double total = 0.0;
    int i = 0;
    // The last row is never added, and reaching it ends the program even when its group has passes
    // left.
    while (i < s.size() - 1) {
        const double t = s[i].time;
        // A time of 0 ends the whole program, also in the middle of a repeated group.
        if (t == 0)
            break;
        if (t > 0)
            total += t;
        i += 1;
        // A group is a run of neighbouring rows with equal labels, so its pass ends where the next
        // row's label differs.
        if (s[i - 1].group == s[i].group)
            continue;
        pass += 1;
        // The count is tested after the pass has run, so 0 or -3 still gives one pass. With a
        // count of 3 the walk jumps back twice and moves on after the third pass.
        if (pass >= times) {
            // A group's count is read from its first row; counts on its later rows have no effect.
            times = s[i].times;
            start = i;
            pass = 0;
        } else {
            i = start;
        }
    }
    return total;
}

// A 200-row table of new rows (time 0) with the given leading steps.
Steps table(const Steps &lead, int rows = 200)
{
    // The lead must not be longer than rows, as it is written over the first entries.
    Steps s(rows, ProgramPlan::Step{0.0, QString(), 1});
    for (int i = 0; i < lead.size(); ++i)
        s[i] = lead[i];
    return s;
}

ProgramPlan::Step step(double time, const QString &group = QString(), int times = 1)
{
    return ProgramPlan::Step{time, group, times};
}

} // namespace

void TestProgramPlan::knownTables_data()
{
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<double>("total");

    QTest::newRow("empty table") << Steps() << 0.0;
    QTest::newRow("one row") << Steps{step(10)} << 0.0;
    QTest::newRow("new table") << table({}) << 0.0;
    QTest::newRow("10 + 20 then stop") << table({step(10), step(20)}) << 30.0;
    QTest::newRow("hold steps add nothing") << table({step(10), step(-1), step(5)}) << 15.0;
    // Three passes of 1 + 2 + 3 s and then 4 s of B make 22 s.
    QTest::newRow("group A three times")
        << table({step(1, "A", 3), step(2, "A"), step(3, "A"), step(4, "B")}) << 22.0;
    QTest::newRow("count of later rows unused")
        << table({step(1, "A", 2), step(2, "A", 5), step(4, "B")}) << 10.0;
    QTest::newRow("count 0 runs once") << table({step(5, "A", 0), step(7, "B")}) << 12.0;
    QTest::newRow("negative count runs once") << table({step(5, "A", -3), step(7, "B")}) << 12.0;
    QTest::newRow("blank labels differ from empty")
        << table({step(1, " ", 2), step(2, ""), step(3, "")}) << 7.0;
    QTest::newRow("zero inside a repeated group")
        << table({step(1, "A", 3), step(2, "A"), step(0, "A"), step(8, "A")}) << 3.0;
    QTest::newRow("zero in the second group")
        << table({step(1, "A", 2), step(4, "B", 3), step(0, "B")}) << 6.0;

    Steps full(200, step(1));
    QTest::newRow("all 200 steps, last left out") << full << 199.0;
    // The first 199 rows now form a complete group that ends before the last row, so its count of
    // 2 applies: 2 * 199 = 398.
    Steps lastDiffers = full;
    lastDiffers[0].times = 2;
    lastDiffers[199].group = "end";
    QTest::newRow("group ending before the last row repeats") << lastDiffers << 398.0;
    // Here the second group runs into the last row, where the walk stops before a second pass. Its
    // count of 3 goes unused: 150 + 49 = 199.
    Steps tailGroup = full;
    tailGroup[150].group = "tail";
    tailGroup[150].times = 3;
    for (int i = 151; i < 200; ++i)
        tailGroup[i].group = "tail";
    QTest::newRow("group reaching the last row runs once") << tailGroup << 199.0;
}

void TestProgramPlan::knownTables()
{
    QFETCH(Steps, steps);
    QFETCH(double, total);
    QCOMPARE(ProgramPlan::plannedSeconds(steps), total);
    QCOMPARE(walk(steps), total);
}

void TestProgramPlan::hugeCountsAreNotWalked()
{
    const int most = 2147483647;
    const Steps steps =
        table({step(1.5, "A", most), step(2, "A"), step(-1, "A"), step(10, "B", most), step(3)});
    // Group A takes 1.5 + 2 s a pass, its hold adding nothing, and B takes 10 s. The sum is a
    // multiple of a half and far below 2^53, so a double holds it exactly.
    QCOMPARE(ProgramPlan::plannedSeconds(steps), 3.5 * most + 10.0 * most + 3.0);
}

void TestProgramPlan::matchesTheWalk_data()
{
    QTest::addColumn<Steps>("steps");
    // The fixed seed gives the same tables on each run, so a failing "table n" can be repeated. An
    // added or reordered draw changes the tables after it.
    QRandomGenerator random(20240611);
    const QStringList labels{"", "A", "B", " A", "A "};
    for (int n = 0; n < 600; ++n) {
        // Some tables are short, so that the last row is reached in every way.
        const int rows = n % 5 == 0 ? random.bounded(1, 12) : 200;
        // Few zeros, so that many programs run into the last row.
        const int zeroPercent = n % 3 == 0 ? 0 : random.bounded(0, 6);
        Steps s;
        QString group;
        while (s.size() < rows) {
            // The label is kept from row to row and redrawn about one time in three, which gives
            // groups of several rows.
            if (random.bounded(100) < 35)
                group = labels[random.bounded(labels.size())];
            ProgramPlan::Step st;
            const int kind = random.bounded(100);
            if (kind < zeroPercent)
                st.time = 0.0;
            else if (kind < zeroPercent + 10)
                st.time = -0.5 * random.bounded(1, 5);
            else
                st.time = 0.5 * random.bounded(1, 200);
            st.group = group;
            st.times = random.bounded(-1, 4);
            s.append(st);
        }
        QTest::newRow(qPrintable(QStringLiteral("table %1").arg(n))) << s;
    }
}

void TestProgramPlan::matchesTheWalk()
{
    QFETCH(Steps, steps);
    // Times are halves, so every sum is exact and the two must agree to the last bit.
    QCOMPARE(ProgramPlan::plannedSeconds(steps), walk(steps));
}

QTEST_MAIN(TestProgramPlan)
#include "tst_programplan.moc"
