/*
 * Checks a time series that keeps its newest samples up to a settable bound, refuses samples that
 * would break time order, and looks up the sample at or before a given time. Each test fills a
 * fresh series through append and then reads points or calls findIndex, so nothing carries over
 * between tests. A function ending in _data builds the table for the test of the same name, which
 * QtTest runs once per row.
 */
#include "chart/tseries.h"

#include <QtTest>

#include <cmath>

class TestTSeries : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void boundKeepsNewest_data();
    void boundKeepsNewest();
    void findIndex_data();
    void findIndex();
    void findIndexInASlidingWindow_data();
    void findIndexInASlidingWindow();
    void keptInTimeOrder_data();
    void keptInTimeOrder();
};

void TestTSeries::defaults()
{
    const TSeries s;
    QCOMPARE(s.maxPoints, 200000);
    QVERIFY(s.points.isEmpty());
}

void TestTSeries::boundKeepsNewest_data()
{
    QTest::addColumn<int>("maxPoints");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("kept");
    QTest::addColumn<double>("firstX");

    QTest::newRow("full, nothing dropped") << 200000 << 200000 << 200000 << 0.0;
    QTest::newRow("one more drops the oldest") << 200000 << 200001 << 200000 << 1.0;
    // Ten appends give x = 0..9; a bound of 3 leaves 7, 8 and 9, so the first kept x is 10 - 3 =
    // 7.
    QTest::newRow("sliding window") << 3 << 10 << 3 << 7.0;
    QTest::newRow("below the bound") << 3 << 2 << 2 << 0.0;
}

void TestTSeries::boundKeepsNewest()
{
    QFETCH(int, maxPoints);
    QFETCH(int, appended);
    QFETCH(int, kept);
    QFETCH(double, firstX);

    TSeries s;
    s.maxPoints = maxPoints;
    for (int i = 0; i < appended; ++i)
        s.append(i, 2.0 * i);
    QCOMPARE(s.points.size(), kept);
    // y is twice x throughout, so a point that pairs the x of one sample with the y of another
    // fails here.
    QCOMPARE(s.points.first(), QPointF(firstX, 2 * firstX));
    QCOMPARE(s.points.last(), QPointF(appended - 1, 2.0 * (appended - 1)));
}

void TestTSeries::findIndex_data()
{
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("index");

    // The expected index is that of the last sample with x <= t, held at 0 when t comes before
    // them all: 15 gives 0, 39.9 gives 2.
    const QVector<double> four{10, 20, 30, 40};
    QTest::newRow("before the first") << four << 5.0 << 0;
    QTest::newRow("on the first") << four << 10.0 << 0;
    QTest::newRow("between") << four << 15.0 << 0;
    QTest::newRow("on an inner point") << four << 20.0 << 1;
    QTest::newRow("just before the last") << four << 39.9 << 2;
    QTest::newRow("on the last") << four << 40.0 << 3;
    QTest::newRow("after the last") << four << 100.0 << 3;
    // An empty series answers 0 as well, so the result alone does not tell a caller that a point
    // exists there.
    QTest::newRow("empty") << QVector<double>() << 0.0 << 0;
    QTest::newRow("one point, after it") << QVector<double>{10} << 100.0 << 0;
    QTest::newRow("equal times, the last of them")
        << QVector<double>{10, 20, 20, 20, 30} << 20.0 << 3;
}

void TestTSeries::findIndex()
{
    QFETCH(QVector<double>, xs);
    QFETCH(double, t);
    QFETCH(int, index);

    TSeries s;
    for (double x : xs)
        s.append(x, 0);
    QCOMPARE(s.findIndex(t), index);
}

void TestTSeries::findIndexInASlidingWindow_data()
{
    QTest::addColumn<int>("appended");
    QTest::addColumn<double>("t");
    QTest::addColumn<int>("index");

    // Window of 5 over the samples at x = 10 * i: after 13 the window holds 80..120.
    QTest::newRow("before the window") << 13 << 5.0 << 0;
    // Indices count from the oldest kept sample, not from the first one appended: x = 80 was the
    // ninth append but has index 0.
    QTest::newRow("on the oldest") << 13 << 80.0 << 0;
    QTest::newRow("between") << 13 << 95.0 << 1;
    QTest::newRow("on the newest") << 13 << 120.0 << 4;
    QTest::newRow("after the newest") << 13 << 1000.0 << 4;
    QTest::newRow("just full") << 5 << 25.0 << 2;
    // 1003 appends leave x = 9980..10020; 10015 lies between 10010 at index 3 and 10020 at index
    // 4.
    QTest::newRow("wrapped many times") << 1003 << 10015.0 << 3;
}

void TestTSeries::findIndexInASlidingWindow()
{
    QFETCH(int, appended);
    QFETCH(double, t);
    QFETCH(int, index);

    TSeries s;
    s.maxPoints = 5;
    for (int i = 0; i < appended; ++i)
        s.append(10.0 * i, 0);
    QCOMPARE(s.points.size(), 5);
    QCOMPARE(s.points.first().x(), 10.0 * (appended - 5));
    QCOMPARE(s.findIndex(t), index);
}

void TestTSeries::keptInTimeOrder_data()
{
    QTest::addColumn<QVector<double>>("xs");
    QTest::addColumn<QVector<double>>("kept");

    const double nan = std::nan("");
    QTest::newRow("later") << QVector<double>{10, 20, 30} << QVector<double>{10, 20, 30};
    QTest::newRow("equal times") << QVector<double>{10, 20, 20} << QVector<double>{10, 20, 20};
    // -100 and 15 both lie behind 20 and are dropped. 30 must still be accepted, so a dropped
    // sample may not change the time that later ones are compared with.
    QTest::newRow("earlier, dropped")
        << QVector<double>{10, 20, -100, 15, 30} << QVector<double>{10, 20, 30};
    // NaN compares false with every number, so a plain "earlier than the last" check would let it
    // in. The leading NaN covers the case where there is no previous sample.
    QTest::newRow("no time, dropped")
        << QVector<double>{nan, 10, nan, 20} << QVector<double>{10, 20};
}

// The drawing's search needs the samples in time order; one that would break it is dropped.
void TestTSeries::keptInTimeOrder()
{
    QFETCH(QVector<double>, xs);
    QFETCH(QVector<double>, kept);

    TSeries s;
    for (double x : xs)
        s.append(x, 1);
    QVector<double> got;
    for (int i = 0; i < s.points.size(); ++i)
        got.append(s.points.at(i).x());
    QCOMPARE(got, kept);
}

QTEST_GUILESS_MAIN(TestTSeries)
#include "tst_tseries.moc"
