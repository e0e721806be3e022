/*
 * Drives an alarm book with short scripts on a test clock, then reads back what the user would see
 * and hear: the label's text and style, the window's rows and buttons, and the number of rings. A
 * test makes a book and a label on it, replaces the bell, plays its script and, where it needs the
 * window, opens it by clicking the label. Label and window are compared right after each change to
 * the book, with no wait for either to catch up. The clock is shared by the whole process, so it
 * is set back before each test, and expected times are counted in script steps from that start.
 */
#include "alarm/alarmbook.h"
#include "alarm/alarmconditions.h"
#include "app/alarmlabel.h"
#include "app/alarmwindow.h"
#include "base/clock.h"

#include <QApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

namespace {

// In milliseconds since the epoch and a whole number of seconds, so each step of 1000 moves a time
// shown to the second by exactly one.
const qint64 T0 = 1'750'000'000'000;

// Script steps: +, - or ! (raise, clear, acknowledge) then the kind's letter (n no reading,
// d deviation, s set point refused, l link down, w readings log, p not read, r a refused ramp,
// which + notes) and the channel's digit where the kind has one. Each step comes a second
// after the one before.
void play(AlarmBook &book, const QString &script)
{
    // An empty script gives no steps at all, so the book stays empty and the clock stays at T0.
    for (const QString &step : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The clock moves before the step acts, so step n happens at T0 + n * 1000.
        // Acknowledgements use up a second too: in "+n1 !n1 +r2" the ramp is refused at T0 + 3000.
        Clock::advance(1000);
        static const QMap<QChar, Alarm::Kind> kinds = {
            {QLatin1Char('n'), Alarm::Kind::NoReading},
            {QLatin1Char('d'), Alarm::Kind::Deviation},
            {QLatin1Char('s'), Alarm::Kind::SetPointRefused},
            {QLatin1Char('l'), Alarm::Kind::LinkDown},
            {QLatin1Char('w'), Alarm::Kind::ReadingsLogNotWritten},
            {QLatin1Char('p'), Alarm::Kind::NotRead},
            {QLatin1Char('r'), Alarm::Kind::RampRefused}};
        // A letter that is not in the map gives the enum's zero value instead of an error, so a
        // new letter has to be added to the map before a script uses it.
        const Alarm::Kind kind = kinds.value(step[1]);
        // Kinds without a channel get -1: "+l" has two characters and gives -1, "+n1" gives 1.
        const int ch = step.size() > 2 ? step.mid(2).toInt() : -1;
        // This has to come before the plain raise, because a refused ramp carries a reason, once
        // for the shown text and once for the English one. Acknowledging goes by id, so the last
        // branch looks for the alarm with the step's kind and channel.
        if (step[0] == QLatin1Char('+') && kind == Alarm::Kind::RampRefused)
            book.note(kind, ch, {QStringLiteral("rate too high"), QStringLiteral("rate too high")});
        else if (step[0] == QLatin1Char('+'))
            book.raise(kind, ch);
        else if (step[0] == QLatin1Char('-'))
            book.clear(kind, ch);
        else
            for (const Alarm &a : book.alarms())
                if (a.kind == kind && a.channel == ch)
                    book.acknowledge(a.id);
    }
}

// Local time to the second, as the list is expected to show it both in its Time column and after
// "Cleared".
QString dateTime(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Qt Test runs the private slots as tests. It calls init() and cleanup() around each data row as
// well as each plain test, and takes the rows from the slot of the same name ending in _data.
class TstAlarmWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();
    void labelTextAndColour_data();
    void labelTextAndColour();
    void clickOpensTheWindow();
    void windowListsActiveAndUnacknowledged();
    void acknowledgeSelected();
    void acknowledgeAll();
    void bell_data();
    void bell();
    void japanese();

private:
    AlarmWindow *openWindow(AlarmLabel &label);
    QTreeWidget *list(AlarmWindow *window);
    QPushButton *button(AlarmWindow *window, const char *name);
};

void TstAlarmWindow::init()
{
    Clock::setTestTime(T0);
}

void TstAlarmWindow::cleanup()
{
    // A window left visible here could be picked up by the next test's openWindow(), which takes
    // the first visible one with the right name.
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
}

void TstAlarmWindow::cleanupTestCase()
{
    Clock::useSystemTime();
}

// Opens the window as a user does, by a click on the label, and then looks for it among the
// top-level widgets. A closed window may still exist, so only a visible one counts. Gives null if
// none is found.
AlarmWindow *TstAlarmWindow::openWindow(AlarmLabel &label)
{
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("AlarmWindow") && w->isVisible())
            return qobject_cast<AlarmWindow *>(w);
    }
    return nullptr;
}

// The list and the buttons are found by object name, so renaming them in the window breaks these
// tests.
QTreeWidget *TstAlarmWindow::list(AlarmWindow *window)
{
    return window->findChild<QTreeWidget *>(QStringLiteral("AlarmList"));
}

QPushButton *TstAlarmWindow::button(AlarmWindow *window, const char *name)
{
    return window->findChild<QPushButton *>(QLatin1String(name));
}

void TstAlarmWindow::labelTextAndColour_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    const QString unacknowledged = AlarmLabel::UnacknowledgedStyle;
    const QString acknowledged = AlarmLabel::AcknowledgedStyle;
    QTest::newRow("nothing") << ""
                             << ""
                             << "";
    QTest::newRow("one") << "+n1"
                         << "Ga: no reading" << unacknowledged;
    // The link alarm is the oldest of the three and still leads; the other two make the (+2).
    QTest::newRow("link first of three") << "+l +n1 +s0"
                                         << "Adapter link down (+2)" << unacknowledged;
    QTest::newRow("newest of three") << "+n1 +s0 +n2"
                                     << "Si: no reading (+2)" << unacknowledged;
    QTest::newRow("cleared, not acknowledged") << "+n1 -n1"
                                               << "Ga: no reading" << unacknowledged;
    // Channel 2 is the newest but has cleared, so the newest active one, channel 1, leads. The
    // cleared alarm is still counted in the (+2).
    QTest::newRow("active before a cleared newer one") << "+n0 +n1 +n2 -n2"
                                                       << "Ga: no reading (+2)" << unacknowledged;
    QTest::newRow("active before a newer notice") << "+n1 +r2"
                                                  << "Ga: no reading (+1)" << unacknowledged;
    QTest::newRow("a notice alone") << "+r2"
                                    << "Si: ramp refused: rate too high" << AlarmLabel::NoticeStyle;
    // Text and style come from different entries here: the active alarm gives the text, while the
    // notice, the only one not acknowledged, gives the style.
    QTest::newRow("a notice and an acknowledged alarm")
        << "+n1 !n1 +r2"
        << "Ga: no reading (+1)" << AlarmLabel::NoticeStyle;
    QTest::newRow("an alarm before a newer notice") << "+n1 +p8"
                                                    << "Ga: no reading (+1)" << unacknowledged;
    // A channel not read goes into the book through raise(), as alarms do, yet is shown as a
    // notice.
    QTest::newRow("not read") << "+p8"
                              << "Pre Ch: not read" << AlarmLabel::NoticeStyle;
    QTest::newRow("acknowledged, active") << "+n1 !n1"
                                          << "Ga: no reading" << acknowledged;
    QTest::newRow("acknowledged and cleared") << "+n1 !n1 -n1"
                                              << ""
                                              << "";
    // The acknowledged log alarm leads because it is newer, but the label keeps the unacknowledged
    // style for the sake of channel 1.
    QTest::newRow("one of two acknowledged") << "+n1 +w !w"
                                             << "Readings log not written (+1)" << unacknowledged;
    // Raised at 1 s and again at 4 s, the deviation is newer than the alarm of 2 s. It remains one
    // entry, hence (+1) and not (+2).
    QTest::newRow("back again is newest") << "+d7 +n1 -d7 +d7"
                                          << "Main Ch: off the set point (+1)" << unacknowledged;
    // Cleared first and acknowledged afterwards, the reverse of the row "acknowledged and
    // cleared"; an alarm goes once both have happened, in either order.
    QTest::newRow("all gone") << "+n1 +l -n1 -l !n1 !l"
                              << ""
                              << "";
}

void TstAlarmWindow::labelTextAndColour()
{
    QFETCH(QString, script);
    QFETCH(QString, text);
    QFETCH(QString, style);
    AlarmBook book;
    AlarmLabel label(&book);
    // An empty bell keeps the test silent. It is set before the script runs, since raising an
    // alarm can ring.
    label.setBell([] {});
    QCOMPARE(label.objectName(), QStringLiteral("AlarmLabel"));
    play(book, script);
    QCOMPARE(label.text(), text);
    QCOMPARE(label.styleSheet(), style);
}

void TstAlarmWindow::clickOpensTheWindow()
{
    AlarmBook book;
    AlarmLabel label(&book);
    label.setBell([] {});
    play(book, "+n1");
    QSignalSpy clicked(&label, &AlarmLabel::clicked);
    AlarmWindow *window = openWindow(label);
    QVERIFY(window);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(window->isWindow());
    QCOMPARE(list(window)->topLevelItemCount(), 1);
    // The label's red stays on the label: the window's own background is not red.
    const QImage shot = window->grab().toImage();
    // A Qt style sheet also reaches a widget's children, so a window with the label as its parent
    // could take on the label's background. The pixel is taken near the bottom edge, halfway
    // across.
    QVERIFY(shot.pixelColor(shot.width() / 2, shot.height() - 3) != QColor(200, 0, 0));
    // Opening it again shows the same window.
    window->close();
    // Closing must only hide the window: the label has to bring back the same object, not make
    // another.
    QCOMPARE(openWindow(label), window);
}

void TstAlarmWindow::windowListsActiveAndUnacknowledged()
{
    AlarmBook book;
    AlarmLabel label(&book);
    label.setBell([] {});
    // At T0+1s .. +6s: Ga no reading (cleared at +4s), link down (acknowledged), a NAK of Be,
    // and the readings log (acknowledged and cleared, so gone); at +9 s Si's refused ramp.
    play(book, "+n1 +l +s0 -n1 !l +w !w -w +r2");
    AlarmWindow *window = openWindow(label);
    QVERIFY(window);
    QTreeWidget *rows = list(window);
    QCOMPARE(rows->columnCount(), 4);
    QCOMPARE(rows->headerItem()->text(0), QStringLiteral("Time"));
    QCOMPARE(rows->headerItem()->text(1), QStringLiteral("Channel"));
    QCOMPARE(rows->headerItem()->text(2), QStringLiteral("Alarm"));
    QCOMPARE(rows->headerItem()->text(3), QStringLiteral("State"));
    // The active first, the link's before the channels', then the newest.
    const QStringList expected[] = {
        {dateTime(T0 + 2000), QString(), QStringLiteral("Adapter link down"),
         QStringLiteral("Active, acknowledged")},
        {dateTime(T0 + 3000), QStringLiteral("Be"), QStringLiteral("Be: set point refused (NAK)"),
         QStringLiteral("Active")},
        {dateTime(T0 + 9000), QStringLiteral("Si"),
         QStringLiteral("Si: ramp refused: rate too high"), QStringLiteral("Notice")},
        {dateTime(T0 + 1000), QStringLiteral("Ga"), QStringLiteral("Ga: no reading"),
         QStringLiteral("Cleared ") + dateTime(T0 + 4000)},
    };
    // The count is checked before the loop, which would otherwise call text() on a null item if
    // rows were missing.
    QCOMPARE(rows->topLevelItemCount(), 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            QCOMPARE(rows->topLevelItem(r)->text(c), expected[r][c]);
    }
    // Active alarms in red, notices in blue, unacknowledged ones in bold.
    QCOMPARE(rows->topLevelItem(0)->foreground(2).color(), QColor(200, 0, 0));
    QCOMPARE(rows->topLevelItem(1)->foreground(2).color(), QColor(200, 0, 0));
    QCOMPARE(rows->topLevelItem(2)->foreground(2).color(), QColor(0, 0, 160));
    // Clearing takes the red away but not the bold, which depends only on whether the alarm has
    // been acknowledged.
    QVERIFY(rows->topLevelItem(3)->foreground(2).color() != QColor(200, 0, 0));
    QVERIFY(!rows->topLevelItem(0)->font(2).bold());
    QVERIFY(rows->topLevelItem(1)->font(2).bold());
    QVERIFY(rows->topLevelItem(2)->font(2).bold());
    QVERIFY(rows->topLevelItem(3)->font(2).bold());

    // The list follows the book while open.
    play(book, "-s0");
    // Be clears at step 10 without having been acknowledged, so it stays listed but drops below
    // the notice. It lands above Ga, which is the older of the two cleared alarms.
    QCOMPARE(rows->topLevelItem(1)->text(2), QStringLiteral("Si: ramp refused: rate too high"));
    QCOMPARE(rows->topLevelItem(2)->text(3), QStringLiteral("Cleared ") + dateTime(T0 + 10000));
    // The link alarm was acknowledged at step 5, so clearing it removes its row and four rows
    // become three.
    play(book, "-l");
    QCOMPARE(rows->topLevelItemCount(), 3);

    // However long a refusal's reason, the state stays in view and the whole text is its tip.
    const QString reason = QStringLiteral("The target [1300] of the cell [1:Ga] is above its "
                                          "limit of 1200 deg-C, which the settings file sets.");
    book.note(Alarm::Kind::RampRefused, 1, {reason, reason});
    const QHeaderView *header = rows->header();
    // The right edge of the State column must lie within the visible width, so a long text may not
    // push it out to where the user has to scroll.
    QVERIFY(header->sectionViewportPosition(AlarmWindow::StateColumn) +
                header->sectionSize(AlarmWindow::StateColumn) <=
            rows->viewport()->width());
    QCOMPARE(rows->topLevelItem(0)->toolTip(AlarmWindow::TextColumn),
             QStringLiteral("Ga: ramp refused: ") + reason);
}

void TstAlarmWindow::acknowledgeSelected()
{
    AlarmBook book;
    AlarmLabel label(&book);
    label.setBell([] {});
    // This gives three rows: the link, then Si, both active, and last Ga, which has cleared.
    play(book, "+n1 +n2 -n1 +l");
    AlarmWindow *window = openWindow(label);
    QVERIFY(window);
    QTreeWidget *rows = list(window);
    QPushButton *acknowledge = button(window, "AlarmAcknowledge");
    QVERIFY(acknowledge);
    // Nothing is selected yet, so there is nothing to acknowledge.
    QVERIFY(!acknowledge->isEnabled());

    // The cleared Ga alarm, last row: acknowledged, it goes.
    rows->setCurrentItem(rows->topLevelItem(2));
    QVERIFY(acknowledge->isEnabled());
    // Made after the script has run, so that it counts only what the clicks below acknowledge.
    QSignalSpy acknowledged(&book, &AlarmBook::acknowledged);
    QTest::mouseClick(acknowledge, Qt::LeftButton);
    QCOMPARE(acknowledged.count(), 1);
    QCOMPARE(acknowledged.at(0).at(0).value<Alarm>().channel, 1);
    QCOMPARE(rows->topLevelItemCount(), 2);
    QCOMPARE(label.text(), QStringLiteral("Adapter link down (+1)"));

    // The active link alarm: it stays, acknowledged, and the button has nothing left to do.
    rows->setCurrentItem(rows->topLevelItem(0));
    QTest::mouseClick(acknowledge, Qt::LeftButton);
    QCOMPARE(acknowledged.count(), 2);
    QCOMPARE(rows->topLevelItemCount(), 2);
    QCOMPARE(rows->topLevelItem(0)->text(3), QStringLiteral("Active, acknowledged"));
    // The selection has to survive the update of the list. The button is therefore off because the
    // selected alarm is already acknowledged, not because no row is selected.
    QVERIFY(rows->topLevelItem(0)->isSelected());
    QVERIFY(!acknowledge->isEnabled());
    QCOMPARE(book.unacknowledgedCount(), 1);
}

void TstAlarmWindow::acknowledgeAll()
{
    AlarmBook book;
    AlarmLabel label(&book);
    label.setBell([] {});
    play(book, "+n1 +n2 -n1 +l +w -w");
    AlarmWindow *window = openWindow(label);
    QVERIFY(window);
    QPushButton *all = button(window, "AlarmAcknowledgeAll");
    QVERIFY(all);
    QVERIFY(all->isEnabled());
    QSignalSpy acknowledged(&book, &AlarmBook::acknowledged);
    QTest::mouseClick(all, Qt::LeftButton);
    // One signal for each alarm, not one for the click: Ga and the readings log have cleared, Si
    // and the link are active, and all four were unacknowledged.
    QCOMPARE(acknowledged.count(), 4);
    // The two still active stay listed.
    QTreeWidget *rows = list(window);
    QCOMPARE(rows->topLevelItemCount(), 2);
    QCOMPARE(rows->topLevelItem(0)->text(2), QStringLiteral("Adapter link down"));
    QCOMPARE(rows->topLevelItem(1)->text(2), QStringLiteral("Si: no reading"));
    QVERIFY(!all->isEnabled());
    QCOMPARE(label.styleSheet(), AlarmLabel::AcknowledgedStyle);

    // Both are acknowledged by now, so clearing them is enough to empty the list and the label.
    play(book, "-n2 -l");
    QCOMPARE(rows->topLevelItemCount(), 0);
    QCOMPARE(label.text(), QString());
}

void TstAlarmWindow::bell_data()
{
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("rings");
    QTest::newRow("one alarm") << true << "+n1" << 1;
    // Raising an alarm that is already active does not ring again.
    QTest::newRow("still active") << true << "+n1 +n1 +n1" << 1;
    QTest::newRow("two alarms") << true << "+n1 +l" << 2;
    // The first ring has not been answered yet, so the return of the same alarm stays silent.
    QTest::newRow("back again before acknowledged") << true << "+n1 -n1 +n1" << 1;
    // Cleared and acknowledged, the alarm has left the book, so raising it again makes a new one
    // that rings: 2 in all.
    QTest::newRow("back again after acknowledged") << true << "+n1 -n1 !n1 +n1" << 2;
    // Notices are silent whether they come through raise(), as "+p1" does, or through note(), as
    // "+r2" does.
    QTest::newRow("a notice") << true << "+p1 +r2" << 0;
    QTest::newRow("clearing and acknowledging") << true << "+n1 !n1 -n1" << 1;
    // With the sound on this script would ring three times: for channel 1, for the link, and for
    // channel 1 again after it was acknowledged.
    QTest::newRow("sound off") << false << "+n1 +l -n1 !n1 +n1" << 0;
}

void TstAlarmWindow::bell()
{
    QFETCH(bool, sound);
    QFETCH(QString, script);
    QFETCH(int, rings);
    AlarmBook book;
    AlarmLabel label(&book);
    int rung = 0;
    label.setBell([&rung] { ++rung; });
    // The sound is on by default, which is checked before the row's own setting replaces it.
    QVERIFY(label.soundOn());
    label.setSound(sound);
    play(book, script);
    QCOMPARE(rung, rings);
}

void TstAlarmWindow::japanese()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":Kovrel_ja_JP")));
    // Installed before the book and the label are made, so that every text they produce can be
    // translated.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    AlarmBook book;
    AlarmLabel label(&book);
    label.setBell([] {});
    play(book, "+n8 +d7 +s0 +w +l !l");
    // The book lists these alarms in the order they were raised. The window sorts them
    // differently: there the link comes first.
    QCOMPARE(book.alarms().at(0).text, QStringLiteral("プレチャンバ: 温度読み取りなし"));
    QCOMPARE(book.alarms().at(1).text, QStringLiteral("メインチャンバ: 設定温度から逸脱"));
    QCOMPARE(book.alarms().at(2).text, QStringLiteral("Be: 設定温度拒否 (NAK)"));
    QCOMPARE(book.alarms().at(3).text, QStringLiteral("測定記録の書き込み不可"));
    // The record keeps the English text.
    QCOMPARE(book.alarms().at(1).englishText, QStringLiteral("Main Ch: off the set point"));
    // The link leads although it is acknowledged, and the other four alarms are the count in
    // brackets.
    QCOMPARE(label.text(), QStringLiteral("アダプタ接続断 (他 4 件)"));

    play(book, "-n8");
    AlarmWindow *window = openWindow(label);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("アラーム"));
    QTreeWidget *rows = list(window);
    QCOMPARE(rows->headerItem()->text(0), QStringLiteral("時刻"));
    QCOMPARE(rows->headerItem()->text(1), QStringLiteral("チャンネル"));
    QCOMPARE(rows->headerItem()->text(2), QStringLiteral("アラーム"));
    QCOMPARE(rows->headerItem()->text(3), QStringLiteral("状態"));
    QCOMPARE(rows->topLevelItem(0)->text(3), QStringLiteral("発生中 (確認済み)"));
    QCOMPARE(rows->topLevelItem(1)->text(3), QStringLiteral("発生中"));
    QCOMPARE(rows->topLevelItem(4)->text(1), QStringLiteral("プレチャンバ"));
    // The clear is step 7, hence T0 + 7000, and puts the alarm in the last of five rows. Japanese
    // has the time before the word and English after it, so its place must follow the language.
    QCOMPARE(rows->topLevelItem(4)->text(3), dateTime(T0 + 7000) + QStringLiteral(" 解除"));
    QCOMPARE(button(window, "AlarmAcknowledge")->text(), QStringLiteral("確認"));
    QCOMPARE(button(window, "AlarmAcknowledgeAll")->text(), QStringLiteral("すべて確認"));

    // Why a channel gives no reading, and the notices.
    AlarmConditions conditions(&book, AlarmSettings());
    // The missed reading only supplies the cause here. The clock then has to move on before
    // check() is called, and the alarm that check() leaves in the book names that cause.
    conditions.readingMissed(2, AlarmConditions::Miss::ErrorReply);
    Clock::advance(15'001);
    conditions.check();
    QCOMPARE(book.newest().text, QStringLiteral("Si: 温度読み取りなし: エラー応答 (ER)"));
    QCOMPARE(book.newest().englishText, QStringLiteral("Si: no reading: error reply (ER)"));
    // A different cause changes the text of the alarm already raised, with no further check().
    conditions.readingMissed(2, AlarmConditions::Miss::NoAnswer);
    QCOMPARE(book.newest().text, QStringLiteral("Si: 温度読み取りなし: 応答なし"));
    QCOMPARE(AlarmBook::text(Alarm::Kind::NotRead, 8),
             QStringLiteral("プレチャンバ: 読み取り見送り"));
    // The reason is put in as it was given, so it stays English within the Japanese sentence.
    play(book, "+r1");
    QCOMPARE(book.newest().text, QStringLiteral("Ga: 昇/降温を拒否: rate too high"));
    QCOMPARE(book.newest().englishText, QStringLiteral("Ga: ramp refused: rate too high"));
    // Five active alarms come first, in rows 0 to 4: the link, Si, the readings log, Be and the
    // main chamber. The notice is next, in row 5, and the cleared alarm is last.
    QCOMPARE(rows->topLevelItem(5)->text(3), QStringLiteral("お知らせ"));
    // An installed translator works for the whole application, and the other tests expect English
    // texts.
    QCoreApplication::removeTranslator(&translator);
}

// Supplies a main() with a QApplication, which widgets need. The .moc file is included because a
// class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(TstAlarmWindow)
#include "tst_alarmwindow.moc"
