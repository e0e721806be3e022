/*
 * Checks a frame that ties a row of channel selectors to a view drawing one curve per channel. The
 * channel number is the shared index into selectors, visible and series, so the order of the
 * addSeries calls decides it. addSeries creates the selector and its visibility flag, while newT
 * creates the sample buffers later, on demand. Ticking a selector or moving the pointer over it
 * goes through the frame, which updates visible or selected in the view.
 */
#include "chart/lineselect.h"
#include "chart/tshow.h"
#include "chart/tshowview.h"
#include "eventcounter.h"
#include "ringpoints.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Nine names make channels 0 to 8 valid; the table of samplesForKnownChannels depends on that
// count.
const QStringList Cells{"Be", "Ga", "Si", "As4", "Al", "In", "As7", "Main Ch", "Pre Ch"};

// The label is looked up by object name, so that name in LineSelect is part of what these tests
// rely on.
QString swatchStyle(LineSelect *sel)
{
    return sel->findChild<QLabel *>(QStringLiteral("LineColor"))->styleSheet();
}

// Gives the tests the inner checkbox, so that they can click it as a user would instead of calling
// the frame's slot.
QCheckBox *box(LineSelect *sel)
{
    return sel->findChild<QCheckBox *>(QStringLiteral("LineSel"));
}

} // namespace

class TestTShow : public QObject
{
    Q_OBJECT
private slots:
    void formSetUp();
    void addSeriesBuildsTheRow();
    void seriesColours_data();
    void seriesColours();
    void hiddenAtStart();
    void startTime();
    void samplesForKnownChannels_data();
    void samplesForKnownChannels();
    void laterChannelCreatesEarlierBuffers();
    void clearingAndTickingToggleTheCurve();
    void foreignSenderChangesNothing();
    void moveOverSelectorHighlights();
};

void TestTShow::formSetUp()
{
    TShow frame;
    QCOMPARE(frame.objectName(), QStringLiteral("TShow"));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Frame"));
    QCOMPARE(frame.size(), QSize(914, 520));
    QCOMPARE(frame.frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame.frameShadow(), QFrame::Raised);

    auto *view = frame.findChild<TShowView *>(QStringLiteral("TSView"));
    auto *grid = frame.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
    auto *row = frame.findChild<QHBoxLayout *>(QStringLiteral("LSLine"));
    // QVERIFY returns from the test when a pointer is null, so the lines below can use all three.
    QVERIFY(view && grid && row);
    QCOMPARE(view, frame.TSView);
    QCOMPARE(view->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(view->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(view->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
    QCOMPARE(view->frameShape(), QFrame::StyledPanel);
    QCOMPARE(view->frameShadow(), QFrame::Raised);
    QCOMPARE(view->toolTip(), QStringLiteral("<html><head/><body><p>Shift in X : Drag with Left "
                                             "button</p><p>Mag. in X : Wheel with no button</p>"
                                             "<p>Shift in Y : Drag with Right button</p><p>Mag. "
                                             "in Y : Wheel with Right button</p></body></html>"));

    int r, c, rs, cs;
    grid->getItemPosition(grid->indexOf(view), &r, &c, &rs, &cs);
    QCOMPARE(QVector<int>({r, c, rs, cs}), QVector<int>({1, 0, 1, 2}));
    // The selector row is a nested layout, so it is found by walking the grid items; layout() is
    // null for an item that holds a widget, such as the view.
    for (int i = 0; i < grid->count(); ++i) {
        if (grid->itemAt(i)->layout() == row) {
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            QCOMPARE(QVector<int>({r, c, rs, cs}), QVector<int>({0, 0, 1, 2}));
        }
    }
    QVERIFY(frame.selectors.isEmpty());
}

void TestTShow::addSeriesBuildsTheRow()
{
    TShow frame;
    // The three -1 values ask for the default colour of the channel instead of an explicit one.
    for (const QString &name : Cells)
        frame.addSeries(name, true, -1, -1, -1);

    QCOMPARE(frame.selectors.size(), Cells.size());
    QCOMPARE(frame.TSView->visible, QVector<bool>(Cells.size(), true));
    // Adding a series makes no sample buffer, so visible and series can differ in length until
    // samples arrive.
    QVERIFY(frame.TSView->series.isEmpty());
    for (int i = 0; i < Cells.size(); ++i) {
        LineSelect *sel = frame.selectors.at(i);
        QCOMPARE(box(sel)->text(), Cells.at(i));
        QVERIFY(box(sel)->isChecked());
        // The frame is the Qt parent and therefore deletes the selectors; the tests never do.
        QCOMPARE(sel->parentWidget(), &frame);
        // The position in the row must equal the channel number, or a box would stand in the wrong
        // place for its curve.
        QCOMPARE(frame.LSLine->itemAt(i)->widget(), sel);
        QCOMPARE(frame.LSLine->stretch(i), 0);
    }
}

void TestTShow::seriesColours_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QVector<int>>("rgb");
    QTest::addColumn<QString>("swatch");

    QTest::newRow("first channel black")
        << 0 << QVector<int>{-1, -1, -1} << "background-color: rgb(0, 0, 0);";
    QTest::newRow("second channel red")
        << 1 << QVector<int>{-1, -1, -1} << "background-color: rgb(255, 0, 0);";
    // A negative red is enough to select the default colour: green and blue are 0 here, yet the
    // swatch is not black.
    QTest::newRow("ninth channel")
        << 8 << QVector<int>{-1, 0, 0} << "background-color: rgb(180, 0, 230);";
    QTest::newRow("thirteenth channel")
        << 12 << QVector<int>{-1, -1, -1} << "background-color: rgb(0, 230, 180);";
    // The default colours repeat after thirteen, so index 13 gets the colour of index 0.
    QTest::newRow("fourteenth wraps to black")
        << 13 << QVector<int>{-1, -1, -1} << "background-color: rgb(0, 0, 0);";
    QTest::newRow("explicit colour")
        << 2 << QVector<int>{10, 20, 30} << "background-color: rgb(10, 20, 30);";
    // Parts outside 0..255 are clamped one by one: 300 becomes 255, -5 becomes 0 and 20 stays. The
    // negative blue does not bring back the default colour, since red is not negative.
    QTest::newRow("explicit colour out of range")
        << 2 << QVector<int>{300, 20, -5} << "background-color: rgb(255, 20, 0);";
}

void TestTShow::seriesColours()
{
    QFETCH(int, index);
    QFETCH(QVector<int>, rgb);
    QFETCH(QString, swatch);

    TShow frame;
    // The default colour depends on how many series came before, so fillers are added until the
    // next one gets the wanted index.
    for (int i = 0; i < index; ++i)
        frame.addSeries(QString::number(i), true, -1, -1, -1);
    LineSelect *sel = frame.addSeries(QStringLiteral("x"), true, rgb[0], rgb[1], rgb[2]);
    QCOMPARE(sel, frame.selectors.last());
    QCOMPARE(swatchStyle(sel), swatch);
}

void TestTShow::hiddenAtStart()
{
    TShow frame;
    frame.addSeries(QStringLiteral("Be"), true, -1, -1, -1);
    LineSelect *sel = frame.addSeries(QStringLiteral("Ga"), false, -1, -1, -1);
    QVERIFY(!box(sel)->isChecked());
    // Box and flag must agree from the start, because later changes arrive as toggles of the box.
    QCOMPARE(frame.TSView->visible, QVector<bool>({true, false}));
}

void TestTShow::startTime()
{
    TShow frame;
    // The value does not fit in 32 bits, so a narrower type anywhere on the way to the view would
    // show up here.
    frame.setStartTime(1700000000123);
    QCOMPARE(frame.TSView->startTime, Q_INT64_C(1700000000123));
}

void TestTShow::samplesForKnownChannels_data()
{
    QTest::addColumn<int>("ch");
    QTest::addColumn<int>("buffers");

    QTest::newRow("first channel") << 0 << 1;
    // A sample for channel 8 also creates the buffers of channels 0 to 7, which makes nine.
    QTest::newRow("last channel") << 8 << 9;
    // Channel 9 has no selector, so its sample is dropped and not even the lower buffers are
    // created.
    QTest::newRow("one past the selectors") << 9 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestTShow::samplesForKnownChannels()
{
    QFETCH(int, ch);
    QFETCH(int, buffers);

    TShow frame;
    for (const QString &name : Cells)
        frame.addSeries(name, true, -1, -1, -1);
    frame.newT(ch, 1.5, 520.25);
    QCOMPARE(frame.TSView->series.size(), buffers);
    // The rows with 0 buffers have no element at ch, and at() must not be called with an index out
    // of range.
    if (buffers > 0)
        QCOMPARE(ringPoints(frame.TSView->series.at(ch).points),
                 QVector<QPointF>{QPointF(1.5, 520.25)});
}

void TestTShow::laterChannelCreatesEarlierBuffers()
{
    TShow frame;
    for (const QString &name : Cells)
        frame.addSeries(name, true, -1, -1, -1);
    frame.newT(3, 2.0, 400.0);
    const QVector<TSeries> &series = frame.TSView->series;
    QCOMPARE(series.size(), 4);
    for (int ch = 0; ch < 3; ++ch) {
        // The buffers created along the way stay empty and keep the default bound.
        QVERIFY(series.at(ch).points.isEmpty());
        QCOMPARE(series.at(ch).maxPoints, 200000);
    }
    QCOMPARE(series.at(3).points.size(), 1);
}

void TestTShow::clearingAndTickingToggleTheCurve()
{
    TShow frame;
    for (const QString &name : Cells)
        frame.addSeries(name, true, -1, -1, -1);
    frame.show();
    // Paint events need an exposed window; without this wait the counter below might never move.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    EventCounter counter(frame.TSView, QEvent::Paint);

    QCheckBox *ga = box(frame.selectors.at(1));
    QTest::mouseClick(ga, Qt::LeftButton, Qt::NoModifier, ga->rect().center());
    QCOMPARE(frame.TSView->visible.at(1), false);
    QCOMPARE(frame.TSView->visible.count(false), 1);
    // Repaints arrive through the event loop, so the check is retried while events are processed.
    QTRY_VERIFY(counter.count > 0);

    // These samples come in while channel 1 is hidden. They must be stored all the same, so that
    // both are there once the box is ticked again.
    frame.newT(1, 1.0, 500.0);
    frame.newT(1, 2.0, 510.0);
    // Paints counted up to here, such as those from hiding the curve, must not pass as the repaint
    // for showing it.
    const int before = counter.count;
    QTest::mouseClick(ga, Qt::LeftButton, Qt::NoModifier, ga->rect().center());
    QCOMPARE(frame.TSView->visible.at(1), true);
    QCOMPARE(frame.TSView->series.at(1).points.size(), 2);
    QTRY_VERIFY(counter.count > before);
}

// Neither slot receives a channel number, so a call that cannot be traced to one of the frame's
// own selectors must leave visible and selected alone.
void TestTShow::foreignSenderChangesNothing()
{
    TShow frame;
    frame.addSeries(QStringLiteral("Be"), true, -1, -1, -1);
    LineSelect stranger;
    QObject::connect(&stranger, SIGNAL(toggled(bool)), &frame, SLOT(changeSelT(bool)));
    QObject::connect(&stranger, SIGNAL(fIn()), &frame, SLOT(fInLineSelect()));
    frame.TSView->selected = 0;

    // Whatever state the box starts in, at least one of these two calls changes it, as setChecked
    // signals only a real change.
    box(&stranger)->setChecked(true);
    box(&stranger)->setChecked(false);
    // A direct call has no sender at all, which is a separate case from an unknown sender.
    frame.changeSelT(false);
    emit stranger.fIn();
    QCOMPARE(frame.TSView->visible, QVector<bool>{true});
    QCOMPARE(frame.TSView->selected, 0);
}

void TestTShow::moveOverSelectorHighlights()
{
    TShow frame;
    for (const QString &name : Cells)
        frame.addSeries(name, true, -1, -1, -1);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.TSView->selected, 0);

    // The pointer goes to the colour label here and to a checkbox further down, so entering a
    // selector over either child has to highlight its curve.
    QLabel *swatch = frame.selectors.at(2)->findChild<QLabel *>(QStringLiteral("LineColor"));
    QTest::mouseMove(swatch, swatch->rect().center());
    QTRY_COMPARE(frame.TSView->selected, 2);

    // Moving on elsewhere keeps the highlight.
    QTest::mouseMove(frame.TSView, frame.TSView->rect().center());
    QCOMPARE(frame.TSView->selected, 2);
    QTest::mouseMove(box(frame.selectors.at(5)), box(frame.selectors.at(5))->rect().center());
    QTRY_COMPARE(frame.TSView->selected, 5);
}

// Widgets need a QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestTShow)
#include "tst_tshow.moc"
