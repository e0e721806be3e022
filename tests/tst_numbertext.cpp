/*
 * Table-driven check that one text gives both the expected double and the expected verdict on
 * whether it is a number at all.
 */
#include "core/numbertext.h"

#include <QtTest>

class TestNumberText : public QObject
{
    Q_OBJECT
private slots:
    void value_data();
    void value();
};

void TestNumberText::value_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("number");
    QTest::newRow("number") << "350" << 350.0 << true;
    QTest::newRow("blanks around") << " 12.5 " << 12.5 << true;
    QTest::newRow("exponent") << "1.2e3" << 1200.0 << true;
    // Rejected texts expect 0.0 as well, so only the flag tells "ten" from the genuine "0" below.
    QTest::newRow("letters") << "ten" << 0.0 << false;
    QTest::newRow("zero") << "0" << 0.0 << true;
    QTest::newRow("empty") << "" << 0.0 << false;
    QTest::newRow("no reading") << "----.-" << 0.0 << false;
    QTest::newRow("nan") << "nan" << 0.0 << false;
    QTest::newRow("NaN") << "NaN" << 0.0 << false;
    QTest::newRow("inf") << "inf" << 0.0 << false;
    QTest::newRow("-inf") << "-inf" << 0.0 << false;
    // Beyond a double's range (about 1.8e308): expected as no number with 0.0, not as infinity.
    QTest::newRow("overflow") << "1e99999" << 0.0 << false;
    QTest::newRow("negative overflow") << "-1e99999" << 0.0 << false;
}

void TestNumberText::value()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(bool, number);
    // QCOMPARE allows doubles a tiny relative difference, but against 0.0 that leaves no
    // tolerance.
    QCOMPARE(NumberText::value(text), value);
    QCOMPARE(NumberText::isNumber(text), number);
}

QTEST_APPLESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"
