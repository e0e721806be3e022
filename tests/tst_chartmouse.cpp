// Mouse events go through the window system, as they do for the operator: presses, moves
// with the held buttons, and double-clicks made of two clicks.
#define QTEST_QPA_MOUSE_HANDLING

#include "base/clock.h"
#include "chart/mousec.h"
#include "chart/tshowview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QtTest>

#include <cmath>

namespace {

// Milliseconds since the epoch, used as the chart's zero. The clock is set 1000000 ms later, so
// the chart's present is 1000 s.
const qint64 Start = Q_INT64_C(1700000000000);
const QSize ViewSize(1000, 500); // plot 100..970 (870 wide) x 25..460 (435 high)
// Scale of the default window: 300 s over 870 pixels is about 0.345 s per pixel, and 1000 units
// over 435 pixels about 2.299 units per pixel.
const double PerPixelX = 300.0 / 870;
const double PerPixelY = 1000.0 / 435;

// Delivers the wheel event straight to the widget and returns once it is handled. The event names
// no held button, even in mid-drag, so the tests that scale during a drag rely on the press sent
// before it.
void wheel(QWidget *w, const QPoint &angle, const QPoint &pos = QPoint(500, 250))
{
    QWheelEvent ev(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), angle, Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

void wheel(QWidget *w, int dy, const QPoint &pos = QPoint(500, 250))
{
    wheel(w, QPoint(0, dy), pos);
}

// The tolerance is relative to the expected value b, but no tighter than 1e-9: for b = 1000 it is
// 1e-6, and an expected 0 still leaves room for rounding.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9 * std::max(1.0, std::abs(b));
}

} // namespace

class TestChartMouse : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void positionsRoundHalvesUp_data();
    void positionsRoundHalvesUp();
    void mouseStateFollowsEvents();

    void wheelScalesTime_data();
    void wheelScalesTime();
    void wheelFollowsTheDominantAxis_data();
    void wheelFollowsTheDominantAxis();
    void wheelKeepsTheRightEdge();
    void wheelDuringLeftDragChangesNothing();
    void leftDragShiftsTime();
    void dragBackPastNowSnapsToNow();
    void releaseWithModifierKeepsPendingDrag_data();
    void releaseWithModifierKeepsPendingDrag();
    void pressAndMoveWithShiftOnlyRecord_data();
    void pressAndMoveWithShiftOnlyRecord();
    void rightDragShiftsValues();
    void valueScalingKeepsThePointedValue_data();
    void valueScalingKeepsThePointedValue();
    void valueHeightFloor();
    void valueHeightStaysFinite();
    void doubleClickRestoresTheWindow();
    void unpaintedViewIgnoresDrags();

private:
    TShowView *view = nullptr;
};

// Runs before each data row, so a row starts from a new view with the default window and no drag
// left over.
void TestChartMouse::init()
{
    Clock::setTestTime(Start + 1000000);
    view = new TShowView;
    view->startTime = Start;
    view->resize(ViewSize);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    // Paints at once instead of waiting for the event loop. Drags need a painted view, because
    // painting sets the mapping between pixels and data; see unpaintedViewIgnoresDrags.
    view->repaint();
}

void TestChartMouse::cleanup()
{
    delete view;
    view = nullptr;
    Clock::useSystemTime();
}

// The expected values follow floor(x + 0.5): 10.4 gives floor(10.9) = 10, and -1.5 gives
// floor(-1.0) = -1. Rounding halves away from zero would give -2 there, making the step around
// zero uneven.
void TestChartMouse::positionsRoundHalvesUp_data()
{
    QTest::addColumn<QPointF>("local");
    QTest::addColumn<QPoint>("recorded");

    QTest::newRow("whole") << QPointF(10, 20) << QPoint(10, 20);
    QTest::newRow("halves up") << QPointF(10.5, 20.5) << QPoint(11, 21);
    QTest::newRow("below half") << QPointF(10.4, 20.49) << QPoint(10, 20);
    QTest::newRow("negative half") << QPointF(-0.5, -1.5) << QPoint(0, -1);
    QTest::newRow("negative beyond half") << QPointF(-0.6, -1.6) << QPoint(-1, -2);
}

void TestChartMouse::positionsRoundHalvesUp()
{
    QFETCH(QPointF, local);
    QFETCH(QPoint, recorded);

    MouseC m;
    QMouseEvent ev(QEvent::MouseButtonPress, local, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    m.press(&ev);
    QCOMPARE(QPoint(m.curX, m.curY), recorded);
    QCOMPARE(QPoint(m.pressX, m.pressY), recorded);
}

// Walks one recorder through press, move, release and double-click without a widget, so each check
// also shows what the earlier events left behind.
void TestChartMouse::mouseStateFollowsEvents()
{
    MouseC m;
    QCOMPARE(m.pressed, false);
    QCOMPARE(m.button, 0);

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 6), Qt::RightButton, Qt::RightButton,
                      Qt::ControlModifier);
    m.press(&press);
    QCOMPARE(m.pressed, true);
    QCOMPARE(m.button, int(Qt::RightButton));
    QCOMPARE(m.modifiers, int(Qt::ControlModifier));

    // A move event carries no button of its own, only the held ones. The recorded button must
    // therefore survive from the press, as must the press position, while position and modifiers
    // follow the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(7, 8), Qt::NoButton, Qt::RightButton,
                     Qt::NoModifier);
    m.move(&move);
    QCOMPARE(QPoint(m.curX, m.curY), QPoint(7, 8));
    QCOMPARE(QPoint(m.pressX, m.pressY), QPoint(5, 6));
    QCOMPARE(m.button, int(Qt::RightButton));
    QCOMPARE(m.pressed, true);
    QCOMPARE(m.modifiers, 0);

    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(9, 10), Qt::RightButton, Qt::NoButton,
                        Qt::ShiftModifier);
    m.release(&release);
    QCOMPARE(QPoint(m.curX, m.curY), QPoint(9, 10));
    QCOMPARE(m.pressed, false);
    QCOMPARE(m.modifiers, int(Qt::ShiftModifier));

    // A double-click updates button and modifiers only: the position stays at the release point
    // (9, 10) and the pressed flag stays false.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 60), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    m.doubleClick(&dbl);
    QCOMPARE(m.button, int(Qt::LeftButton));
    QCOMPARE(m.modifiers, 0);
    QCOMPARE(QPoint(m.curX, m.curY), QPoint(9, 10));
    QCOMPARE(m.pressed, false);
}

void TestChartMouse::wheelScalesTime_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("span");

    // Each step away multiplies the span by 0.9, and each step towards divides by it: ten steps
    // give about 104.6 s and 860.4 s.
    QTest::newRow("ten steps away") << 120 << 10 << 300 * std::pow(0.9, 10);
    QTest::newRow("ten steps towards") << -120 << 10 << 300 / std::pow(0.9, 10);
    QTest::newRow("only the sign counts") << 1 << 1 << 270.0;
    QTest::newRow("large delta, one factor") << 960 << 1 << 270.0;
    // Zero is not greater than zero, so it falls to the zoom-out side and gives about 333.3 s.
    QTest::newRow("zero delta zooms out") << 0 << 1 << 300 / 0.9;
    // The limit is reached at the 55th step, so the remaining ones check that the span stays
    // there.
    QTest::newRow("floor 1 s") << 120 << 100 << 1.0;
    // 30 days are 8640 times the default span, which takes 87 steps; the other 113 must not go
    // beyond it.
    QTest::newRow("ceiling 30 days") << -120 << 200 << 2592000.0;
}

void TestChartMouse::wheelScalesTime()
{
    QFETCH(int, delta);
    QFETCH(int, steps);
    QFETCH(double, span);

    for (int i = 0; i < steps; ++i)
        wheel(view, delta);
    QVERIFY2(near(view->span, span), qPrintable(QString::number(view->span)));
    // With no button held the wheel scales time alone.
    QCOMPARE(view->ySpan, 1000.0);
}

void TestChartMouse::wheelFollowsTheDominantAxis_data()
{
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<double>("span");

    const double in = 300 * 0.9;
    const double out = 300 / 0.9;
    QTest::newRow("vertical, away") << QPoint(0, 120) << in;
    QTest::newRow("vertical, towards") << QPoint(0, -120) << out;
    QTest::newRow("horizontal, positive") << QPoint(120, 0) << in;
    QTest::newRow("horizontal, negative") << QPoint(-120, 0) << out;
    // The larger magnitude decides and its sign gives the direction: 120 outweighs 30, so the -30
    // has no say.
    QTest::newRow("tilt, mostly horizontal") << QPoint(120, -30) << in;
    QTest::newRow("tilt, mostly horizontal, negative") << QPoint(-90, 15) << out;
    QTest::newRow("tilt, mostly vertical") << QPoint(-30, 120) << in;
    // On a tie the vertical -120 is taken and the span grows to about 333.3 s; the horizontal 120
    // would have shrunk it.
    QTest::newRow("tilt, equal: vertical wins") << QPoint(120, -120) << out;
    QTest::newRow("zero") << QPoint(0, 0) << out;
}

// A tilt wheel or a sideways swipe on a touch pad zooms by its larger axis, as the event's
// single delta of earlier Qt did.
void TestChartMouse::wheelFollowsTheDominantAxis()
{
    QFETCH(QPoint, angle);
    QFETCH(double, span);

    wheel(view, angle);
    QVERIFY2(near(view->span, span), qPrintable(QString::number(view->span)));
}

void TestChartMouse::wheelKeepsTheRightEdge()
{
    // A shift of 40 s puts the right edge at 960 s. One step in cuts the span to 270 s, so the
    // left edge moves to 690 s and the right edge stays.
    view->xShift = 40;
    wheel(view, 120);
    // The mapping is recalculated when the view is painted, so it has to be painted before coord
    // is read.
    view->repaint();
    QVERIFY(near(view->coord.toDataX(970), 1000.0 - 40));
    QVERIFY(near(view->coord.toDataX(100), 1000.0 - 40 - 270));
}

void TestChartMouse::wheelDuringLeftDragChangesNothing()
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 250));
    wheel(view, 120);
    wheel(view, -120);
    QCOMPARE(view->span, 300.0);
    QCOMPARE(view->ySpan, 1000.0);
    QCOMPARE(view->yOffset, 0.0);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 250));
}

// While the button is held the distance lives in xDrag and xShift is untouched; the release moves
// it over and clears xDrag. Dragging right shows older data, so the right edge falls from 1000 s
// to about 965.5 s.
void TestChartMouse::leftDragShiftsTime()
{
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 250));
    QTest::mouseMove(view, QPoint(600, 250));
    QVERIFY(near(view->xDrag, 100 * PerPixelX)); // about 34.5 s
    QCOMPARE(view->xShift, 0.0);
    view->repaint();
    QVERIFY(near(view->coord.toDataX(970), 1000 - 100 * PerPixelX));

    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(600, 250));
    QVERIFY(near(view->xShift, 100 * PerPixelX));
    QCOMPARE(view->xDrag, 0.0);
}

void TestChartMouse::dragBackPastNowSnapsToNow()
{
    view->xShift = 10;
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 250));
    QTest::mouseMove(view, QPoint(400, 250));
    // The drag itself is not limited. Only on release does the sum, 10 - 34.5 = -24.5 s, become 0,
    // as a negative shift would place the right edge in the future.
    QVERIFY(near(view->xDrag, -100 * PerPixelX));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(400, 250));
    QCOMPARE(view->xShift, 0.0);
    QCOMPARE(view->xDrag, 0.0);
}

void TestChartMouse::releaseWithModifierKeepsPendingDrag_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
}

// A release with Shift held does not commit the drag: the offset stays 0 and the distance remains
// pending in xDrag or yDrag. Values use the opposite sign, so 100 pixels down give about -229.9.
void TestChartMouse::releaseWithModifierKeepsPendingDrag()
{
    QFETCH(int, button);
    const auto b = Qt::MouseButton(button);
    const bool left = b == Qt::LeftButton;

    QTest::mousePress(view, b, Qt::NoModifier, QPoint(500, 250));
    QTest::mouseMove(view, QPoint(600, 350));
    QTest::mouseRelease(view, b, Qt::ShiftModifier, QPoint(600, 350));
    QCOMPARE(left ? view->xShift : view->yOffset, 0.0);
    const double pending = left ? view->xDrag : view->yDrag;
    QVERIFY(near(pending, left ? 100 * PerPixelX : -100 * PerPixelY));

    // The next drag with that button replaces it.
    QTest::mousePress(view, b, Qt::NoModifier, QPoint(500, 250));
    QTest::mouseMove(view, QPoint(550, 300));
    // The new distance counts from the new press and replaces the pending one: 50 pixels give
    // about 17.2 s, not 34.5 + 17.2.
    QVERIFY(near(left ? view->xDrag : view->yDrag, left ? 50 * PerPixelX : -50 * PerPixelY));
    QTest::mouseRelease(view, b, Qt::NoModifier, QPoint(550, 300));
    QVERIFY(near(left ? view->xShift : view->yOffset, left ? 50 * PerPixelX : -50 * PerPixelY));
}

void TestChartMouse::pressAndMoveWithShiftOnlyRecord_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
}

void TestChartMouse::pressAndMoveWithShiftOnlyRecord()
{
    QFETCH(int, button);
    const auto b = Qt::MouseButton(button);

    QTest::mousePress(view, b, Qt::ShiftModifier, QPoint(500, 250));
    // mouseMove() has no parameter for modifiers, so the general call is used to send a move with
    // Shift held.
    QTest::mouseEvent(QTest::MouseMove, view, Qt::NoButton, Qt::ShiftModifier, QPoint(620, 300));
    // The position is recorded even though the move drags nothing.
    QCOMPARE(QPoint(view->mouse.curX, view->mouse.curY), QPoint(620, 300));
    QCOMPARE(view->xDrag, 0.0);
    QCOMPARE(view->yDrag, 0.0);
    QTest::mouseRelease(view, b, Qt::ShiftModifier, QPoint(620, 300));
    QCOMPARE(view->xShift, 0.0);
    QCOMPARE(view->yOffset, 0.0);
}

void TestChartMouse::rightDragShiftsValues()
{
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 200));
    QTest::mouseMove(view, QPoint(500, 300));
    QVERIFY(near(view->yDrag, -100 * PerPixelY));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 300));
    // The lowest visible value is the negated offset, which is why a drag that raises the values
    // makes yOffset negative.
    QVERIFY(near(view->yOffset, -100 * PerPixelY));
    QCOMPARE(view->yDrag, 0.0);

    // Dragged down, the values rise: the lowest visible value is now about 229.9.
    view->repaint();
    QVERIFY(near(view->coord.toDataY(460), 100 * PerPixelY));
}

void TestChartMouse::valueScalingKeepsThePointedValue_data()
{
    QTest::addColumn<int>("pointerY");
    QTest::addColumn<int>("dragBy");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("steps");

    QTest::newRow("value 500, zoom in") << 243 << 0 << 120 << 1;
    QTest::newRow("value 500, zoom out") << 243 << 0 << -120 << 3;
    QTest::newRow("near the top, zoom in") << 60 << 0 << 120 << 5;
    QTest::newRow("near the bottom, zoom out") << 440 << 0 << -120 << 2;
    QTest::newRow("during a drag") << 200 << 60 << 120 << 4;
}

// Scaling with the right button held must keep the value under the pointer in place, so yOffset or
// yDrag has to make up for the change in height. A drag already under way must be included in
// that.
void TestChartMouse::valueScalingKeepsThePointedValue()
{
    QFETCH(int, pointerY);
    QFETCH(int, dragBy);
    QFETCH(int, delta);
    QFETCH(int, steps);

    view->yOffset = -120; // values 120..1120
    view->repaint();
    const QPoint pointer(500, pointerY + dragBy);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(500, pointerY));
    if (dragBy)
        QTest::mouseMove(view, pointer);
    view->repaint();
    // Taken after the drag has been painted. In the drag row the pointer goes from 200 to 260 and
    // the value stays about 717.7, since the drag carries it along.
    const double pointed = view->coord.toDataY(pointer.y());

    double ySpan = 1000;
    for (int i = 0; i < steps; ++i) {
        wheel(view, delta, pointer);
        view->repaint();
        // The expected height repeats the view's arithmetic step by step, from 1000 to 900 to 810
        // when zooming in.
        ySpan = delta > 0 ? ySpan * 0.9 : ySpan / 0.9;
        QVERIFY(near(view->ySpan, ySpan));
        QVERIFY2(std::abs(view->coord.toDataY(pointer.y()) - pointed) < 1e-9,
                 qPrintable(QString::number(view->coord.toDataY(pointer.y()))));
    }
    // The held right button turns the wheel from time to values, so the time span must not move.
    QCOMPARE(view->span, 300.0);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, pointer);
}

void TestChartMouse::valueHeightFloor()
{
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 243));
    // From 1000 the floor of 1 is reached at the 66th step, and the rest must leave it there. The
    // offset is checked as well, since it is adjusted along with the height.
    for (int i = 0; i < 100; ++i) {
        wheel(view, 120, QPoint(500, 243));
        view->repaint();
    }
    QCOMPARE(view->ySpan, 1.0);
    QVERIFY(std::isfinite(view->yOffset));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 243));
}

void TestChartMouse::valueHeightStaysFinite()
{
    view->ySpan = 1e307;
    view->repaint();
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 243));
    // Dividing 1e307 by 0.9 passes the largest double at the 28th step, so 40 steps would reach
    // infinity if nothing stopped the growth.
    for (int i = 0; i < 40; ++i) {
        wheel(view, -120, QPoint(500, 243));
        view->repaint();
    }
    QVERIFY(std::isfinite(view->ySpan));
    QVERIFY(std::isfinite(view->yOffset));
    // Shows that zooming out did take effect before the limit, so ignoring the wheel altogether
    // would not pass.
    QVERIFY(view->ySpan > 1e307);
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 243));
}

void TestChartMouse::doubleClickRestoresTheWindow()
{
    // Puts the view out of its default state in several ways: a shorter span, a time drag left
    // pending by the Shift release, a value offset, and a larger value height.
    wheel(view, 120);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(500, 250));
    QTest::mouseMove(view, QPoint(650, 250));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, QPoint(650, 250));
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 250));
    QTest::mouseMove(view, QPoint(500, 150));
    wheel(view, -120, QPoint(500, 150));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, QPoint(500, 150));
    // Confirms the disturbance first, so that the checks after the double-click cannot pass on a
    // window that was never changed.
    QVERIFY(view->span != 300.0 && view->ySpan != 1000.0);
    QVERIFY(view->xDrag != 0.0 && view->yOffset != 0.0);

    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
    QCOMPARE(view->span, 300.0);
    QCOMPARE(view->ySpan, 1000.0);
    // Qt's comparison of doubles has no slack around zero, so shifts and drags must be exactly 0
    // and not merely close to it.
    QCOMPARE(view->xShift, 0.0);
    QCOMPARE(view->xDrag, 0.0);
    QCOMPARE(view->yOffset, 0.0);
    QCOMPARE(view->yDrag, 0.0);
    // A flag left set after the click pair would make the record claim a button that is no longer
    // held.
    QCOMPARE(view->mouse.pressed, false);

    view->repaint();
    // After painting, the four plot edges show the default window again: 700 to 1000 s and 0 to
    // 1000.
    QCOMPARE(view->coord.toDataX(970), 1000.0);
    QCOMPARE(view->coord.toDataX(100), 700.0);
    QCOMPARE(view->coord.toDataY(460), 0.0);
    QCOMPARE(view->coord.toDataY(25), 1000.0);
}

// This view is neither shown nor painted, so there is no scale yet to turn 30 pixels into seconds.
// The drag must leave both shifts at exactly 0, and an infinite or undefined result would fail
// too.
void TestChartMouse::unpaintedViewIgnoresDrags()
{
    TShowView fresh;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Sent directly to the widget, because a view without a window on screen gets nothing through
    // the window system.
    QApplication::sendEvent(&fresh, &press);
    QApplication::sendEvent(&fresh, &move);
    QApplication::sendEvent(&fresh, &release);
    QCOMPARE(fresh.xDrag, 0.0);
    QCOMPARE(fresh.xShift, 0.0);
}

QTEST_MAIN(TestChartMouse)
#include "tst_chartmouse.moc"
