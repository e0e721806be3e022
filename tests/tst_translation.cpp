/*
 * Checks the Japanese catalogue and what depends on it: single lookups, the choice of language
 * from the command line, and the texts and layout of the window and the recorded pictures. The
 * catalogue is loaded once into a shared translator, which init installs for every test along with
 * a fresh temporary working directory; cleanup undoes both. A window takes its texts while it is
 * being built, so the translator has to be in place, or removed for English, before newStation is
 * called. For the run picture a second translator is laid over the first to note which texts are
 * asked for.
 */
#include "app/aline.h"
#include "app/mbemain.h"
#include "core/language.h"
#include "record/picturekit.h"
#include "record/programpicture.h"
#include "record/runpicture.h"
#include "station/stationmodel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <limits>

class TstTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void translations_data();
    void translations();
    void untranslated_data();
    void untranslated();
    void placeholdersKeepTheirValues();
    void languageDecision_data();
    void languageDecision();
    void windowTexts_data();
    void windowTexts();
    void cellRunButtonInJapanese();
    void runPictureTexts_data();
    void runPictureTexts();
    void programTableFitsItsTab();
    void legendHoldsTheNames();

private:
    // Loaded once and then installed and removed around each test; as a member it outlives every
    // window that uses it.
    QTranslator translator;
    QScopedPointer<QTemporaryDir> dir;
    QString previousDir;
    // The caller owns the returned window; the tests hold it in a QScopedPointer.
    MBEMain *newStation() const;
};

void TstTranslation::initTestCase()
{
    // Checked apart from the load below, so that a failure tells a missing resource from one that
    // cannot be read.
    QVERIFY(QFile::exists(QStringLiteral(":/Kovrel_ja_JP.qm")));
    // The name carries no suffix, as QTranslator::load also tries it with .qm appended.
    QVERIFY(
        translator.load(QStringLiteral(":Kovrel_ja_JP"), QCoreApplication::applicationDirPath()));
    QVERIFY(!translator.isEmpty());
}

void TstTranslation::init()
{
    // Installed anew for each test, because windowTexts takes it out for its English rows and does
    // not put it back.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    dir.reset(new QTemporaryDir);
    QVERIFY(dir->isValid());
    previousDir = QDir::currentPath();
    // Files written under relative names land in the temporary directory and vanish with it.
    QVERIFY(QDir::setCurrent(dir->path()));
}

void TstTranslation::cleanup()
{
    // After an English row of windowTexts the translator is already out; a second removal merely
    // returns false.
    QCoreApplication::removeTranslator(&translator);
    // Leaves the temporary directory before it is deleted, since some platforms refuse to remove
    // the current directory.
    QDir::setCurrent(previousDir);
    dir.reset();
}

MBEMain *TstTranslation::newStation() const
{
    // The adapter host is a loopback address, so a window under test does not reach for another
    // machine, and programs are looked for in the test's own directory.
    StationSettings s;
    s.adapterHost = QStringLiteral("127.0.3.1");
    s.programDir = dir->path();
    return new MBEMain(s);
}

void TstTranslation::translations_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("translation");

    // The row name is built printf-style from the context and at most 40 characters of the source,
    // which keeps the names of the long sentences and the HTML text readable in the test's output.
    const auto row = [](const char *context, const char *source, const QString &translation) {
        QTest::addRow("%s: %.40s", context, source)
            << QByteArray(context) << QByteArray(source) << translation;
    };
    // Sources are lookup keys and must match the program's texts character for character, down to
    // the trailing space of "Time : ". A key spelled differently here finds no entry.
    row("MainWindow", "Active", QStringLiteral("使用"));
    row("MainWindow", "All Close", QStringLiteral("全シャッター閉"));
    row("MainWindow", "Auto Program", QStringLiteral("セル温度・シャッター開閉自動制御"));
    row("MainWindow", "Cell", QStringLiteral("セル"));
    row("MainWindow", "Change", QStringLiteral("変更"));
    row("MainWindow", "Check", QStringLiteral("チェック"));
    row("MainWindow", "Clear", QStringLiteral("クリアー"));
    row("MainWindow", "Controll", QStringLiteral("温度制御実行"));
    row("MainWindow", "Current [deg C]", QStringLiteral("現在温度[℃]"));
    row("MainWindow", "Dulation [min]", QStringLiteral("到達時間[分]"));
    row("MainWindow", "Elapsed Time [min]", QStringLiteral("経過時間[分]"));
    row("MainWindow", "Load", QStringLiteral("ロード"));
    row("MainWindow", "Main Ch", QStringLiteral("メインチャンバ"));
    row("MainWindow", "MainWindow", QStringLiteral("MBE コントロール"));
    row("MainWindow", "New", QStringLiteral("設定"));
    row("MainWindow", "Now", QStringLiteral("現状"));
    row("MainWindow", "Pause", QStringLiteral("一時停止"));
    row("MainWindow", "Pre Ch", QStringLiteral("プレチャンバ"));
    row("MainWindow", "Rep. Times : ", QStringLiteral("反復回数 : "));
    row("MainWindow", "Run", QStringLiteral("開始"));
    row("MainWindow", "Save", QStringLiteral("セーブ"));
    row("MainWindow", "Setting Temp. [deg C]", QStringLiteral("設定温度[℃]"));
    row("MainWindow", "Shutter", QStringLiteral("シャッター制御"));
    row("MainWindow", "Target [deg C]", QStringLiteral("目標温度[℃]"));
    row("MainWindow", "Temperature", QStringLiteral("セル温度制御"));
    row("MainWindow", "Time : ", QStringLiteral("経過時間 : "));
    row("MainWindow", "Time Chart", QStringLiteral("温度チャート"));
    row("MainWindow", "Total Time : ", QStringLiteral("総経過時間 : "));
    // The context is part of the key, so a text such as "Active", used both in the form and in
    // code, needs an entry under each context even where the translations are equal.
    row("MBEMain", "Active", QStringLiteral("使用"));
    row("MBEMain", "Adapter connected", QStringLiteral("アダプタ接続中"));
    row("MBEMain", "Adapter not connected", QStringLiteral("アダプタ未接続"));
    row("MBEMain", "Cell Tmp. and Open/Close", QStringLiteral("セル温度/シャッター開閉 指定"));
    row("MBEMain", "Close", QStringLiteral("閉"));
    row("MBEMain", "Group", QStringLiteral("グループ"));
    row("MBEMain", "Main Ch", QStringLiteral("メインチャンバ"));
    row("MBEMain", "NotInUse", QStringLiteral("非使用"));
    row("MBEMain", "Open", QStringLiteral("開"));
    row("MBEMain", "Pause", QStringLiteral("一時停止"));
    row("MBEMain", "Pre Ch", QStringLiteral("プレチャンバ"));
    row("MBEMain", "Resume", QStringLiteral("再開"));
    row("MBEMain", "Run", QStringLiteral("開始"));
    row("MBEMain", "Seq. Ctrl.", QStringLiteral("シーケンス制御"));
    // The translation names the cell before the time, so %2 and %3 come ahead of %1. The markers
    // must keep their numbers, because the values are filled in by number and not by position.
    row("MBEMain", "Setting time [%1] for the cell [%2:%3] is not correct.",
        QStringLiteral("セル[%2:%3]に対して設定しようとした時間[%1]が間違っています。"));
    row("MBEMain", "Step", QStringLiteral("ステップ"));
    row("MBEMain", "Sub. Tmp.", QStringLiteral("基板温度"));
    row("MBEMain",
        "The temperature rise up rate should be less than %1 deg-C per min for the cell [%2:%3].",
        QStringLiteral("セル[%2:%3]の昇/降温レートは[%1]以下でなければなりません。"));
    row("MBEMain", "Time[sec]", QStringLiteral("時間[秒]"));
    row("MBEMain", "Times", QStringLiteral("回数"));
    row("aLine", "Copy", QStringLiteral("コピー"));
    row("aLine", "Cut", QStringLiteral("カット"));
    row("aLine", "Paste(down)", QStringLiteral("ペースト(下に)"));
    row("aLine", "Paste(up)", QStringLiteral("ペースト(上に)"));
    row("TShow",
        "<html><head/><body><p>Shift in X : Drag with Left button</p><p>Mag. in X : Wheel with no "
        "button</p><p>Shift in Y : Drag with Right button</p><p>Mag. in Y : Wheel with Right "
        "button</p></body></html>",
        QStringLiteral("<html><head/><body><p>X方向移動 : 左ボタンドラッグ</p><p>X方向倍率 : "
                       "マウスホイール</p><p>Y方向移動 : 右ボタンドラッグ</p><p>Y方向倍率 : "
                       "右ボタン+マウスホイール</p></body></html>"));
    row("TShow", "CheckBox", QStringLiteral("線選択"));
    row("PictureKit", "%1 h %2 min %3 s", QStringLiteral("%1 時間 %2 分 %3 秒"));
    row("PictureKit", "%1 min %2 s", QStringLiteral("%1 分 %2 秒"));
    row("PictureKit", "%1 s", QStringLiteral("%1 秒"));
    row("PictureKit", "day", QStringLiteral("日"));
    row("RunPicture", "finished", QStringLiteral("完了"));
    row("PictureKit", "hour", QStringLiteral("時間"));
    row("PictureKit", "min", QStringLiteral("分"));
    row("RunPicture", "no measured temperatures", QStringLiteral("測定温度なし"));
    row("RunPicture", "run started %1, %2, %3, %4 steps",
        QStringLiteral("%1 開始、%2、%3、%4 ステップ"));
    row("PictureKit", "sec", QStringLiteral("秒"));
    row("RunPicture", "shutters", QStringLiteral("シャッター"));
    row("RunPicture", "stopped by the operator", QStringLiteral("操作者が停止"));
    row("RunPicture", "temperature [deg C]", QStringLiteral("温度 [℃]"));
    row("RunPicture", "time since run start [%1]", QStringLiteral("開始からの経過時間 [%1]"));
    row("RunPicture", "unnamed program", QStringLiteral("名前のないプログラム"));
    row("TShowView", "day", QStringLiteral("日"));
    row("TShowView", "hour", QStringLiteral("時間"));
    row("TShowView", "min", QStringLiteral("分"));
    row("TShowView", "sec", QStringLiteral("秒"));
}

void TstTranslation::translations()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);
    QFETCH(QString, translation);

    // The first lookup asks the catalogue itself, the second goes through the application as the
    // program's own texts do. A translator that was loaded but not installed would pass the first
    // and fail the second.
    QCOMPARE(translator.translate(context.constData(), source.constData()), translation);
    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()), translation);
}

void TstTranslation::untranslated_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("source");

    QTest::newRow("Stop of the cell panel") << QByteArray("MBEMain") << QByteArray("Stop");
    QTest::newRow("cell symbol") << QByteArray("MBEMain") << QByteArray("As4");
    QTest::newRow("shutter state of a step") << QByteArray("aLine") << QByteArray("On");
    QTest::newRow("form placeholder") << QByteArray("MainWindow") << QByteArray("10.0");
    QTest::newRow("chart frame") << QByteArray("TShow") << QByteArray("Frame");
    // "Copy" has an entry under aLine only, so asking for it under MBEMain must find nothing.
    QTest::newRow("text of another context") << QByteArray("MBEMain") << QByteArray("Copy");
    QTest::newRow("text in no context") << QByteArray("MBEMain") << QByteArray("not connected");
    // The catalogue holds "sec" for this context; lookups tell upper from lower case.
    QTest::newRow("other letter case") << QByteArray("TShowView") << QByteArray("Sec");
}

void TstTranslation::untranslated()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, source);

    // A missing entry gives a null string from the translator, while QCoreApplication falls back
    // to the source text. Checking both shows that the English comes from the fallback and not
    // from an entry that repeats it.
    QVERIFY(translator.translate(context.constData(), source.constData()).isNull());
    QCOMPARE(QCoreApplication::translate(context.constData(), source.constData()),
             QString::fromLatin1(source));
}

void TstTranslation::placeholdersKeepTheirValues()
{
    // Each arg() replaces the lowest-numbered marker left: "0" goes to %1, 2 to %2 and "Si" to %3.
    // In the Japanese sentence the time therefore appears last although it is given first.
    const QString shown = QCoreApplication::translate(
                              "MBEMain", "Setting time [%1] for the cell [%2:%3] is not correct.")
                              .arg(QStringLiteral("0"))
                              .arg(2)
                              .arg(QStringLiteral("Si"));
    QCOMPARE(shown, QStringLiteral("セル[2:Si]に対して設定しようとした時間[0]が間違っています。"));

    // The same check with a translated name as a value: 50 fills %1, 7 fills %2 and the chamber's
    // name %3.
    const QString rate =
        QCoreApplication::translate("MBEMain", "The temperature rise up rate should be less than "
                                               "%1 deg-C per min for the cell [%2:%3].")
            .arg(QStringLiteral("50"))
            .arg(7)
            .arg(QStringLiteral("メインチャンバ"));
    QCOMPARE(rate, QStringLiteral(
                       "セル[7:メインチャンバ]の昇/降温レートは[50]以下でなければなりません。"));
}

void TstTranslation::languageDecision_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("japanese");

    // Japanese is the default; English has to be asked for by a switch or by the program's name.
    QTest::newRow("no arguments") << QStringList{"Kovrel"} << true;
    QTest::newRow("-e") << QStringList{"Kovrel", "-e"} << false;
    // Of several switches the last one decides, as this row and the next show from both sides.
    QTest::newRow("-e then -j") << QStringList{"Kovrel", "-e", "-j"} << true;
    QTest::newRow("-j then -e") << QStringList{"Kovrel", "-j", "-e"} << false;
    QTest::newRow("-e among others")
        << QStringList{"Kovrel", "--adapter", "127.0.0.1", "-e", "x.dat"} << false;
    // The English edition's name outweighs a later -j, which would otherwise win.
    QTest::newRow("English edition path") << QStringList{"/opt/bin/Kovrele", "-j"} << false;
    QTest::newRow("English edition name") << QStringList{"Kovrele-test", "-j"} << false;
    // Only the file name of the program counts, not the folders leading to it.
    QTest::newRow("English edition folder") << QStringList{"/srv/Kovrele/Kovrel"} << false;
    QTest::newRow("name in other letter case") << QStringList{"kovrele"} << true;
    QTest::newRow("double hyphen") << QStringList{"Kovrel", "--e"} << true;
    QTest::newRow("upper case switch") << QStringList{"Kovrel", "-E"} << true;
    // The first argument is the program's own name and is not read as a switch, even when it looks
    // like one.
    QTest::newRow("switch as the program name") << QStringList{"-e"} << true;
}

void TstTranslation::languageDecision()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, japanese);

    QCOMPARE(Language::wantsJapanese(arguments), japanese);
}

void TstTranslation::windowTexts_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("programTab");
    QTest::addColumn<QString>("chartTab");
    QTest::addColumn<QString>("mainChamber");
    QTest::addColumn<QString>("preChamber");

    QTest::newRow("Japanese") << QStringList{"Kovrel"} << QStringLiteral("MBE コントロール")
                              << QStringLiteral("セル温度・シャッター開閉自動制御")
                              << QStringLiteral("温度チャート") << QStringLiteral("メインチャンバ")
                              << QStringLiteral("プレチャンバ");
    // Without the translator the window shows the source texts themselves, so the expected title
    // is the key "MainWindow".
    QTest::newRow("-e") << QStringList{"Kovrel", "-e"} << "MainWindow"
                        << "Auto Program"
                        << "Time Chart"
                        << "Main Ch"
                        << "Pre Ch";
    QTest::newRow("English edition") << QStringList{"/opt/bin/Kovrele", "-j"} << "MainWindow"
                                     << "Auto Program"
                                     << "Time Chart"
                                     << "Main Ch"
                                     << "Pre Ch";
}

void TstTranslation::windowTexts()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QFETCH(QString, programTab);
    QFETCH(QString, chartTab);
    QFETCH(QString, mainChamber);
    QFETCH(QString, preChamber);

    // Has to happen before the window is built. The same decision function that the previous test
    // checks picks the language, so the rows give arguments and not a language.
    if (!Language::wantsJapanese(arguments))
        QCoreApplication::removeTranslator(&translator);
    QScopedPointer<MBEMain> station(newStation());

    QCOMPARE(station->windowTitle(), title);
    QCOMPARE(station->tabWidget->tabText(0), programTab);
    QCOMPARE(station->tabWidget->tabText(1), chartTab);
    // The seven cell symbols stay the same in both languages; just the two chamber names, at
    // indexes 7 and 8, change.
    const QStringList cells{"Be", "Ga", "Si", "As4", "Al", "In", "As7", mainChamber, preChamber};
    QCOMPARE(station->CellNames, cells);
    QCOMPARE(station->ShutterNames, cells);
    QCOMPARE(station->CName08->text(), mainChamber);
    QCOMPARE(station->CName09->text(), preChamber);
}

// Clicks Run three times: with a time of 0, with a usable time but no reading, and with both. The
// first two must be refused with a message and leave the button as it was; only the third starts
// the ramp.
void TstTranslation::cellRunButtonInJapanese()
{
    QScopedPointer<MBEMain> station(newStation());
    QCOMPARE(station->RunT03->text(), QStringLiteral("開始"));

    // No temperature has been read yet either, so the message about the time also shows that the
    // time is checked first.
    station->DTime03->setText(QStringLiteral("0"));
    station->RunT03->click();
    QCOMPARE(station->statusbar->currentMessage(),
             QStringLiteral("セル[2:Si]に対して設定しようとした時間[0]が間違っています。"));
    QCOMPARE(station->RunT03->text(), QStringLiteral("開始"));

    // With the time now usable, the unknown current temperature is what stops the ramp. The cell
    // is named by its index and symbol, [2:Si], although its widgets are numbered 03.
    station->DTime03->setText(QStringLiteral("10.0"));
    station->RunT03->click();
    QCOMPARE(station->statusbar->currentMessage(),
             QStringLiteral("セル[2:Si]の現在温度が不明のため、昇/降温を開始できません。"));
    QCOMPARE(station->RunT03->text(), QStringLiteral("開始"));

    // As the poll leaves the cell once it has read it.
    station->model()->setReading(2, StationModel::Reading{20.0, true, 0});
    station->RunT03->click();
    // "Stop" has no entry under MBEMain, as the untranslated rows state, so it stays English in
    // the Japanese window.
    QCOMPARE(station->RunT03->text(), QStringLiteral("Stop"));
}

namespace {

// Answers no text, but notes every text asked for.
class AskedTexts : public QTranslator
{
public:
    // Qt asks the translator installed last first and goes on to the next when it gets a null
    // string. Returning one lets the Japanese catalogue still answer, while each text is noted
    // here as "context|source".
    QString translate(const char *context, const char *source, const char * = nullptr,
                      int = -1) const override
    {
        asked.insert(QString::fromLatin1(context) + QLatin1Char('|') + QString::fromUtf8(source));
        return QString();
    }
    // Without a loaded file a QTranslator reports itself empty, and installTranslator returns
    // false for an empty one, which would fail the check in runPictureTexts.
    bool isEmpty() const override { return false; }
    // Mutable because translate() is const in QTranslator and still has to add to the set.
    mutable QSet<QString> asked;
};

} // namespace

// The lists name texts that must be asked for; others may be asked for too without failing the
// row.
void TstTranslation::runPictureTexts_data()
{
    QTest::addColumn<bool>("withReadings");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("finished, with readings, 1 h 2 min 5 s")
        << true
        << QStringList{"RunPicture|run started %1, %2, %3, %4 steps",
                       "PictureKit|%1 h %2 min %3 s",
                       "RunPicture|finished",
                       "RunPicture|temperature [deg C]",
                       "RunPicture|shutters",
                       "RunPicture|time since run start [%1]",
                       "PictureKit|min",
                       "MBEMain|Main Ch",
                       "MBEMain|Be",
                       "MBEMain|As7"};
    QTest::newRow("stopped, no readings, unnamed")
        << false
        << QStringList{"RunPicture|unnamed program", "RunPicture|stopped by the operator",
                       "RunPicture|no measured temperatures", "PictureKit|%1 min %2 s"};
}

// Every text of run.png goes through the catalogue, the channel names as the window shows
// them.
void TstTranslation::runPictureTexts()
{
    QFETCH(bool, withReadings);
    QFETCH(QStringList, texts);

    RunRecord run;
    run.startMSecs = 1000000;
    if (withReadings) {
        run.programPath = QStringLiteral("/progs/GaAs.dat");
        // 3600 + 120 + 5 is 3725 s, or 1 h 2 min 5 s, which calls for the duration text with
        // hours. The end state is left at its default, which has to be drawn as finished.
        run.endMSecs = run.startMSecs + (3600 + 120 + 5) * 1000;
        for (int i = 0; i < 10; ++i) {
            RunRecord::Sample s;
            // Ten samples 400 s apart put the last at 3600 s, still inside the run of 3725 s.
            s.msecs = run.startMSecs + i * 400000;
            // Every channel starts without a number; only 0 and 7 are then given temperatures.
            s.measured.fill(std::numeric_limits<float>::quiet_NaN());
            s.measured[0] = 500 + i;
            s.measured[7] = 600;
            run.samples.append(s);
        }
    } else {
        // This run keeps its program path unset and has no samples, which brings out the texts for
        // an unnamed program and for missing temperatures. Its 90 s make 1 min 30 s, the form
        // without hours.
        run.end = RunRecord::End::Stopped;
        run.endMSecs = run.startMSecs + 90 * 1000;
    }
    AskedTexts asked;
    // Installed around the rendering alone, so the set holds what the picture asks for and nothing
    // from the set-up.
    QVERIFY(QCoreApplication::installTranslator(&asked));
    const QImage picture = RunPicture().render(run);
    QCoreApplication::removeTranslator(&asked);
    QVERIFY(!picture.isNull());
    // The failure message is the missing text itself, since the set does not say which one was
    // absent.
    for (const QString &text : texts)
        QVERIFY2(asked.asked.contains(text), qPrintable(text));
}

// The Japanese channel names are longer than the English: the pictures' legends make room
// for them, each whole inside the picture.
void TstTranslation::legendHoldsTheNames()
{
    // The widths must be measured in the font the legend is drawn with, or the sums below would
    // not match the picture.
    const QFontMetrics metrics(PictureKit::font(13));
    int widest = 0;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        widest = qMax(widest, metrics.horizontalAdvance(PictureKit::channelName(ch)));
    // Makes sure the widths just measured belong to the Japanese names and not to the shorter
    // English ones.
    QCOMPARE(PictureKit::channelName(7), QStringLiteral("メインチャンバ"));
    // The names begin 42 px right of the plot, so plot edge, 42 and the widest name together must
    // stay below 1200 in both pictures.
    for (const QRect &plot : {RunPicture().plotRect(), ProgramPicture().plotRect()})
        QVERIFY2(plot.right() + 42 + widest < 1200,
                 qPrintable(QStringLiteral("the names end at %1").arg(plot.right() + 42 + widest)));

    // A name is written whole, however wide.
    QImage image(600, 40, QImage::Format_RGB32);
    // A new QImage has undefined pixels; a white ground makes the dark ones counted below come
    // from the drawing.
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(PictureKit::font(13));
    const QString name = QStringLiteral("メインチャンバ・メインチャンバ");
    PictureKit::legendEntry(&p, QRect(0, 0, 10, 40), 10, Qt::red, name);
    // Painting has to be finished before the image's pixels are read.
    p.end();
    const int end = 10 + 42 + metrics.horizontalAdvance(name);
    int inked = 0;
    // Counting starts 100 px into the name, at x = 152, and goes on to where the whole name should
    // end. A name cut off at 100 px would leave nothing dark there.
    for (int x = 10 + 42 + 100; x < end; ++x)
        for (int y = 0; y < image.height(); ++y)
            inked += qGray(image.pixel(x, y)) < 128;
    QVERIFY2(inked > 20, qPrintable(QStringLiteral("%1 dark pixels past 100 px").arg(inked)));
}

// At the window's own size, with the font a desktop without settings gives (Sans Serif 9 pt, as
// under Xvfb), the Japanese program table fits its tab: the last column ("回数") is not behind
// a scroll bar, and the long channel names take two lines.
void TstTranslation::programTableFitsItsTab()
{
    // Restores the application's font on every way out, as a failed QVERIFY returns from the
    // function at once. Being declared before the window, it is destroyed after it.
    struct FontBack
    {
        // Copied when the object is created, which must therefore come before the setFont call
        // below.
        QFont font = QApplication::font();
        ~FontBack() { QApplication::setFont(font); }
    } back;
    // Set before the window is built, so that its layouts are worked out with this font.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    QScopedPointer<MBEMain> station(newStation());
    station->resize(1058, 894);
    // Brings the program table's page to the front, so that it is the one shown and laid out.
    station->tabWidget->setCurrentIndex(0);
    station->show();
    QVERIFY(QTest::qWaitForWindowExposed(station.data()));
    // A window whose minimum size were larger would not take the size asked for, and the checks
    // below would then measure a roomier window.
    QCOMPARE(station->size(), QSize(1058, 894));
    QScrollArea *area = station->scrollArea;
    // Tried repeatedly, because the layout may settle only after further events have been handled.
    QTRY_VERIFY(area->widget()->width() <= area->viewport()->width());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QLineEdit *times = station->ProgLines.at(0)->TimesEdit;
    // Mapped into the viewport's coordinates, so it can be compared with the viewport's own
    // rectangle; a column scrolled or pushed out to the right would fall outside it.
    const QRect shown(times->mapTo(area->viewport(), QPoint(0, 0)), times->size());
    QVERIFY2(area->viewport()->rect().contains(shown),
             qPrintable(QStringLiteral("%1 px wide, the last column ends at %2")
                            .arg(area->viewport()->width())
                            .arg(shown.right())));
    // The cast gives null if the widget in this grid cell is not a label, and the next check stops
    // the test before it is used.
    const auto *mainChamber =
        qobject_cast<QLabel *>(station->Program->itemAtPosition(1, 8)->widget());
    QVERIFY(mainChamber);
    QCOMPARE(mainChamber->text(), QStringLiteral("メインチャンバ"));
    // Whole-number division drops the label's margins: 30 px at a line spacing of 14 counts as 2
    // lines, while 45 px counts as 3 and fails.
    const int lines = mainChamber->height() / mainChamber->fontMetrics().lineSpacing();
    QVERIFY2(lines <= 2, qPrintable(QString::number(lines)));
}

QTEST_MAIN(TstTranslation)
#include "tst_translation.moc"
