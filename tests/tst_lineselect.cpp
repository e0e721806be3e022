#include "chart/lineselect.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

class TestLineSelect : public QObject
{
    Q_OBJECT
private slots:
    void formSetUp();
    void toggledRelayed_data();
    void toggledRelayed();
    void moveWithoutButtonsEmitsFIn_data();
    void moveWithoutButtonsEmitsFIn();
    void setColor_data();
    void setColor();
};

void TestLineSelect::formSetUp()
{
    LineSelect sel;
    QCOMPARE(sel.objectName(), QStringLiteral("LineSelect"));
    QCOMPARE(sel.windowTitle(), QStringLiteral("Frame"));
    QCOMPARE(sel.size(), QSize(99, 22));
    QCOMPARE(sel.frameShape(), QFrame::StyledPanel);
    QCOMPARE(sel.frameShadow(), QFrame::Raised);
    QVERIFY(sel.testAttribute(Qt::WA_MouseTracking));

    auto *grid = sel.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    auto *box = sel.findChild<QCheckBox *>(QStringLiteral("LineSel"));
    auto *swatch = sel.findChild<QLabel *>(QStringLiteral("LineColor"));
    // Stops here if a child is missing or renamed, before the pointers are used. The other tests
    // look the parts up by the same names.
    QVERIFY(grid && box && swatch);
    QCOMPARE(grid->spacing(), 1);
    QCOMPARE(grid->contentsMargins(), QMargins(1, 1, 1, 1));
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), box);
    QCOMPARE(grid->itemAtPosition(0, 2)->widget(), swatch);
    QCOMPARE(box->text(), QStringLiteral("CheckBox"));
    QVERIFY(swatch->text().isEmpty());
}

void TestLineSelect::toggledRelayed_data()
{
    QTest::addColumn<bool>("initial");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QList<bool>>("emitted");

    QTest::newRow("click ticks") << false << "click" << QList<bool>{true};
    QTest::newRow("click clears") << true << "click" << QList<bool>{false};
    QTest::newRow("set on from code") << false << "check" << QList<bool>{true};
    QTest::newRow("set off from code") << true << "uncheck" << QList<bool>{false};
    // A check box signals changes only, so setting the state it already has must relay nothing.
    QTest::newRow("set the same state") << true << "check" << QList<bool>{};
}

void TestLineSelect::toggledRelayed()
{
    QFETCH(bool, initial);
    QFETCH(QString, action);
    QFETCH(QList<bool>, emitted);

    LineSelect sel;
    auto *box = sel.findChild<QCheckBox *>(QStringLiteral("LineSel"));
    // Set before the spy exists, so the change to the starting state is not counted.
    box->setChecked(initial);
    sel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sel));

    QSignalSpy spy(&sel, SIGNAL(toggled(bool)));
    if (action == QLatin1String("click"))
        QTest::mouseClick(box, Qt::LeftButton);
    else
        box->setChecked(action == QLatin1String("check"));

    // Comparing the whole list checks the number of signals as well as their values and order.
    QList<bool> got;
    for (const QList<QVariant> &args : qAsConst(spy))
        got << args.at(0).toBool();
    QCOMPARE(got, emitted);
}

void TestLineSelect::moveWithoutButtonsEmitsFIn_data()
{
    QTest::addColumn<QString>("over");
    QTest::newRow("swatch") << "LineColor";
    QTest::newRow("check box") << "LineSel";
    // This is the name of the widget itself, which findChild() cannot return; the test compares it
    // with objectName() first.
    QTest::newRow("frame") << "LineSelect";
}

void TestLineSelect::moveWithoutButtonsEmitsFIn()
{
    QFETCH(QString, over);

    LineSelect sel;
    sel.resize(160, 30);
    sel.setColor(Qt::red);
    sel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sel));
    QWidget *target = over == sel.objectName() ? &sel : sel.findChild<QWidget *>(over);
    QVERIFY(target);
    // The corner belongs to the frame alone, while its centre could lie over one of the children.
    const QPoint at = target == &sel ? QPoint(1, 1) : target->rect().center();

    QSignalSpy spy(&sel, SIGNAL(fIn()));
    QTest::mouseMove(target, at);
    QTRY_COMPARE(spy.count(), 1);
    // Moved by one pixel, so that it is a real move. The second count shows that fIn comes with
    // each move, not only when the pointer enters.
    QTest::mouseMove(target, at + QPoint(0, 1));
    QTRY_COMPARE(spy.count(), 2);
}

void TestLineSelect::setColor_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("style");

    QTest::newRow("red") << QColor(255, 0, 0) << "background-color: rgb(255, 0, 0);";
    QTest::newRow("mixed") << QColor(12, 34, 56) << "background-color: rgb(12, 34, 56);";
    // The style uses rgb() with three numbers, so an alpha of 100 leaves no trace in it.
    QTest::newRow("alpha ignored") << QColor(255, 0, 0, 100) << "background-color: rgb(255, 0, 0);";
}

void TestLineSelect::setColor()
{
    QFETCH(QColor, colour);
    QFETCH(QString, style);

    LineSelect sel;
    sel.setColor(colour);
    // Compared as exact text, including spaces and the closing semicolon.
    QCOMPARE(sel.findChild<QLabel *>(QStringLiteral("LineColor"))->styleSheet(), style);
}

QTEST_MAIN(TestLineSelect)
#include "tst_lineselect.moc"
