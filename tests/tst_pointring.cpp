/*
 * Checks a bounded ring of points against plain vectors: every append passes the bound, and the
 * ring must then hold the newest points, oldest first. The expected contents come from numbered()
 * or from a vector trimmed by hand, and the ring is read back both through ringPoints() and, in
 * byRuns(), through its contiguous runs. The content checks append (i, -i), so a lost, repeated or
 * misplaced point shows in the comparison. Each test builds its own ring.
 */
#include "chart/pointring.h"
#include "ringpoints.h"

#include <QtTest>

namespace {

QVector<QPointF> numbered(int from, int to)
{
    QVector<QPointF> v;
    for (int i = from; i < to; ++i)
        v.append(QPointF(i, -i));
    return v;
}

// The points as the contiguous runs hand them out.
QVector<QPointF> byRuns(const PointRing &ring, int from)
{
    QVector<QPointF> v;
    for (int i = from; i < ring.size();) {
        int run = 0;
        const QPointF *p = ring.contiguous(i, &run);
        // An empty run would leave i where it is and loop forever; stopping here gives a short
        // vector, which fails the comparison instead.
        if (run <= 0)
            break;
        for (int k = 0; k < run; ++k)
            v.append(p[k]);
        i += run;
    }
    return v;
}

} // namespace

class TestPointRing : public QObject
{
    Q_OBJECT
private slots:
    void empty();
    void slidingWindow_data();
    void slidingWindow();
    void contiguousRuns_data();
    void contiguousRuns();
    void boundChanges_data();
    void boundChanges();
    void capacityStopsAtTheBound();
};

void TestPointRing::empty()
{
    const PointRing ring;
    QVERIFY(ring.isEmpty());
    QCOMPARE(ring.size(), 0);
    QCOMPARE(ringPoints(ring), QVector<QPointF>());
}

void TestPointRing::slidingWindow_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("appended");

    QTest::newRow("below the bound") << 5 << 3;
    QTest::newRow("just full") << 5 << 5;
    QTest::newRow("one past") << 5 << 6;
    QTest::newRow("wrapped once") << 5 << 10;
    QTest::newRow("wrapped many times") << 7 << 1000;
    QTest::newRow("bound of one") << 1 << 4;
    QTest::newRow("bound beyond the first reserve") << 1000 << 2500;
}

void TestPointRing::slidingWindow()
{
    QFETCH(int, limit);
    QFETCH(int, appended);

    PointRing ring;
    for (int i = 0; i < appended; ++i)
        ring.append(QPointF(i, -i), limit);
    // With a bound of 5 and 6 points appended this is numbered(1, 6), points 1 to 5. With 3
    // appended, qMax keeps the start at 0.
    const QVector<QPointF> expected = numbered(qMax(0, appended - limit), appended);
    QCOMPARE(ring.size(), expected.size());
    QCOMPARE(ringPoints(ring), expected);
    // Both ends need a point to exist, so each data row appends at least one under a bound of at
    // least 1.
    QCOMPARE(ring.first(), expected.first());
    QCOMPARE(ring.last(), expected.last());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(ring.at(i), expected.at(i));
        QCOMPARE(ring[i], expected.at(i));
    }
}

void TestPointRing::contiguousRuns_data()
{
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("from");

    // Under the bound of 8, 3 leaves room, 8 just fills the ring, 11 and 13 drop the oldest 3 and
    // 5, and 16 replaces every point. Starting at 4 or 7 with 3 points expects nothing.
    for (int appended : {3, 8, 11, 13, 16})
        for (int from : {0, 1, 4, 7})
            QTest::addRow("%d appended, from %d", appended, from) << appended << from;
}

void TestPointRing::contiguousRuns()
{
    QFETCH(int, appended);
    QFETCH(int, from);

    PointRing ring;
    for (int i = 0; i < appended; ++i)
        ring.append(QPointF(i, -i), 8);
    QCOMPARE(byRuns(ring, from), ringPoints(ring).mid(from));
}

void TestPointRing::boundChanges_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("appendedBefore");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("appendedAfter");

    // Points 5 to 12 remain of the first 13; appending point 13 under the bound of 3 must leave
    // 11, 12 and 13.
    QTest::newRow("lowered while wrapped") << 8 << 13 << 3 << 1;
    QTest::newRow("lowered, then more") << 8 << 13 << 3 << 5;
    QTest::newRow("raised while wrapped") << 5 << 12 << 9 << 6;
    QTest::newRow("raised, then wrapped again") << 5 << 12 << 9 << 20;
    QTest::newRow("lowered below the size of a growing buffer") << 100 << 40 << 10 << 2;
    QTest::newRow("zero empties") << 5 << 12 << 0 << 1;
    QTest::newRow("negative empties") << 5 << 12 << -3 << 2;
}

void TestPointRing::boundChanges()
{
    QFETCH(int, before);
    QFETCH(int, appendedBefore);
    QFETCH(int, after);
    QFETCH(int, appendedAfter);

    PointRing ring;
    int i = 0;
    for (; i < appendedBefore; ++i)
        ring.append(QPointF(i, -i), before);
    // Keeps counting from the first loop, so the numbers run on across the change of bound.
    for (; i < appendedBefore + appendedAfter; ++i)
        ring.append(QPointF(i, -i), after);

    // As if the points were appended to a plain vector and the oldest removed to the bound.
    QVector<QPointF> expected;
    for (int k = 0; k < i; ++k) {
        expected.append(QPointF(k, -k));
        // Point k is trimmed to the bound it was appended with. A negative bound counts as 0,
        // which removes the point just added too.
        const int bound = qMax(0, k < appendedBefore ? before : after);
        if (expected.size() > bound)
            expected.remove(0, expected.size() - bound);
    }
    QCOMPARE(ringPoints(ring), expected);
    QCOMPARE(byRuns(ring, 0), expected);
}

void TestPointRing::capacityStopsAtTheBound()
{
    PointRing ring;
    for (int i = 0; i < 200000; ++i)
        ring.append(QPointF(i, i), 200000);
    QCOMPARE(ring.capacity(), 200000);
    // Appending to a full ring must reuse its storage, so neither capacity nor size may move.
    for (int i = 0; i < 1000; ++i)
        ring.append(QPointF(i, i), 200000);
    QCOMPARE(ring.capacity(), 200000);
    QCOMPARE(ring.size(), 200000);
}

QTEST_GUILESS_MAIN(TestPointRing)
#include "tst_pointring.moc"
