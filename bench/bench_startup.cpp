// The station's start-up, from exec to the first paint of its window with the 200 program
// rows, headless (offscreen). Each sample is a fresh process of this program
// ("--sample WAY"): it starts the station as its entry point does, against the simulated
// chamber that this program serves on 127.0.8.5 and a free port, and prints its phase times
// as "key value" lines. Without --sample the program takes the samples of every way in turns
// and prints their medians side by side:
// - the station as it starts now, and with its two program file dialogs built at start, as
//   before;
// - the program table alone in the window's form (header and rows, no panels): rows placed
//   and then given their style sheets, as now; given their sheets and then placed, as before;
//   and, only to show what a change of the look would gain, under a tab without its sheet, and
//   the same widgets with no style sheet at all.
// --brief takes two samples of each way, for a check that the benchmark still works.
#include "app/aline.h"
// Also brings the window's form class, Ui::MainWindow.
#include "app/mbemain.h"
#include "core/stationsettings.h"
#include "sim/simchamber.h"

#include <QApplication>
#include <QChildEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString AdapterHost = QStringLiteral("127.0.8.5");
// The steps of the program table.
constexpr int Rows = 200;
constexpr int PaintWaitMs = 30000;
constexpr int SampleWaitMs = 120000;

// The ways a sample starts.
const QString StationNow = QStringLiteral("station");
const QString StationDialogsAtStart = QStringLiteral("station-dialogs-at-start");
const QString TableNow = QStringLiteral("table");
const QString TableSheetsFirst = QStringLiteral("table-sheets-first");
const QString TableNoTabSheet = QStringLiteral("table-no-tab-sheet");
const QString TableNoSheets = QStringLiteral("table-no-sheets");

// Nanoseconds on the system's monotonic clock, which the parent and its children share.
qint64 monoNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double ms(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

void put(const char *key, double value)
{
    std::printf("%s %.6g\n", key, value);
    std::fflush(stdout);
}

void putText(const char *key, const QString &value)
{
    std::printf("%s %s\n", key, qPrintable(value));
    std::fflush(stdout);
}

double median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
    if (v.empty())
        return NAN;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool inTable(const QObject *obj)
{
    for (; obj; obj = obj->parent())
        if (obj->objectName() == QLatin1String("SA01"))
            return true;
    return false;
}

// Where the window's construction reaches the points the start-up is split at, seen in the
// child events of the widgets (installed on the application while the window is built): the
// form is done when the status bar's link label is added, right after it; the header and rows
// are the widgets placed in the program table's scroll area.
class ConstructionMarks : public QObject
{
public:
    qint64 formDone = 0;
    qint64 tableFirst = 0;
    qint64 tableLast = 0;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::ChildAdded) {
            const qint64 now = monoNs();
            if (!formDone) {
                if (static_cast<QChildEvent *>(ev)->child()->objectName() ==
                    QLatin1String("LinkState"))
                    formDone = now;
            } else if (inTable(obj)) {
                if (!tableFirst)
                    tableFirst = now;
                tableLast = now;
            }
        }
        return false;
    }
};

// The window's first paint: its first paint event, and the return to the event loop after
// it, once the window and its children are painted and flushed.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget *w) : window(w) { window->installEventFilter(this); }
    ~FirstPaint() override { window->removeEventFilter(this); }

    bool wait()
    {
        if (!done) {
            QTimer::singleShot(PaintWaitMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done != 0;
    }

    qint64 started = 0;
    qint64 done = 0;

protected:
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (obj == window && ev->type() == QEvent::Paint && !started) {
            started = monoNs();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    done = monoNs();
                    loop.quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *window;
    QEventLoop loop;
};

// A program file dialog as the station built it at start before: made and set up, not shown.
QFileDialog *dialogAsAtStart(QFileDialog::AcceptMode mode, const QString &dir)
{
    auto *dialog = new QFileDialog(nullptr, QString(), QString(), QString());
    dialog->setAcceptMode(mode);
    dialog->setDirectory(dir);
    dialog->setNameFilter(QStringLiteral("*.dat"));
    return dialog;
}

void putShowAndPaint(qint64 showFrom, qint64 shown, const FirstPaint &paint, qint64 spawned)
{
    put("show", ms(showFrom, shown));
    put("paint", ms(shown, paint.done));
    put("paint.waited", ms(shown, paint.started));
    put("paint.painting", ms(paint.started, paint.done));
    put("total", ms(spawned, paint.done));
}

// The station as its entry point starts it, with the settings of a working folder.
int sampleStation(bool dialogsAtStart, quint16 port, qint64 spawned)
{
    StationSettings settings;
    settings.adapterHost = AdapterHost;
    settings.adapterPort = port;
    settings.programDir = QDir::current().filePath(QStringLiteral("progs"));
    settings.logFolder = QDir::current().filePath(QStringLiteral("logs"));

    ConstructionMarks marks;
    qApp->installEventFilter(&marks);
    const qint64 before = monoNs();
    std::unique_ptr<MBEMain> window(new MBEMain(settings));
    const qint64 constructed = monoNs();
    std::unique_ptr<QFileDialog> load;
    std::unique_ptr<QFileDialog> save;
    if (dialogsAtStart) {
        load.reset(dialogAsAtStart(QFileDialog::AcceptOpen, settings.programDir));
        save.reset(dialogAsAtStart(QFileDialog::AcceptSave, settings.programDir));
    }
    const qint64 dialogsDone = monoNs();
    qApp->removeEventFilter(&marks);
    if (!marks.formDone || !marks.tableFirst) {
        std::fprintf(stderr, "the window's construction was not seen as expected\n");
        return 1;
    }

    FirstPaint paint(window.get());
    window->show();
    const qint64 shown = monoNs();
    if (!paint.wait()) {
        std::fprintf(stderr, "the window was not painted within %d ms\n", PaintWaitMs);
        return 1;
    }
    put("construct", ms(before, dialogsDone));
    put("construct.form", ms(before, marks.formDone));
    put("construct.dialogs", ms(constructed, dialogsDone));
    put("construct.table", ms(marks.tableFirst, marks.tableLast));
    put("construct.rest", ms(before, constructed) - ms(before, marks.formDone) -
                              ms(marks.tableFirst, marks.tableLast));
    put("rows", window->ProgLines.size());
    putShowAndPaint(dialogsDone, shown, paint, spawned);
    return 0;
}

// A row's widgets as aLine makes and places them, with no style sheet.
void plainRow(QGridLayout *grid, int row)
{
    const auto edit = [] {
        auto *e = new QLineEdit;
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setText(QStringLiteral("0"));
        return e;
    };
    auto *step = new QLabel;
    step->setFrameShape(QFrame::StyledPanel);
    step->setAlignment(Qt::AlignCenter);
    step->setText(QString::number(row - 1));
    grid->addWidget(step, row, 0, 1, 1);
    for (int i = 0; i < 7; ++i) {
        auto *cell = new QWidget;
        grid->addWidget(cell, row, i + 1, 1, 1);
        auto *box = new QHBoxLayout(cell);
        box->setSpacing(1);
        box->setContentsMargins(0, 0, 0, 0);
        QLineEdit *temp = edit();
        temp->setMinimumWidth(50);
        box->addWidget(temp);
        auto *button = new QToolButton;
        button->setMaximumHeight(20);
        button->setText(QCoreApplication::translate("aLine", "Off"));
        box->addWidget(button);
    }
    for (int column = 8; column <= 12; ++column)
        grid->addWidget(edit(), row, column, 1, 1);
}

enum class RowBuild
{
    PlacedThenSheets,
    SheetsThenPlaced,
    NoSheets
};

// The program table as the station builds it, in the window's form alone: the header, then
// the rows, each placed and numbered (their signals are not connected).
void buildTable(QGridLayout *grid, RowBuild build, std::vector<std::unique_ptr<aLine>> *rows)
{
    const QString green = QStringLiteral("background-color: rgb(240, 255, 240);");
    const QString pink = QStringLiteral("background-color: rgb(255, 240, 240);");
    const QString blue = QStringLiteral("background-color: rgb(240, 250, 255);");
    const auto tr = [](const char *text) { return QCoreApplication::translate("MBEMain", text); };
    const auto header = [grid, build](int row, int column, int columnSpan, const QString &text,
                                      const QString &sheet) {
        auto *label = new QLabel;
        label->setFrameShape(QFrame::StyledPanel);
        label->setAlignment(Qt::AlignHCenter);
        label->setText(text);
        if (build != RowBuild::NoSheets)
            label->setStyleSheet(sheet);
        grid->addWidget(label, row, column, 1, columnSpan);
    };
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(4);
    header(0, 1, 7, tr("Cell Tmp. and Open/Close"), green);
    header(0, 8, 2, tr("Sub. Tmp."), pink);
    header(0, 10, 3, tr("Seq. Ctrl."), blue);
    header(1, 0, 1, tr("Step"), blue);
    const char *const cells[] = {"Be", "Ga", "Si", "As4", "Al", "In", "As7"};
    for (int i = 0; i < 7; ++i)
        header(1, i + 1, 1, tr(cells[i]), green);
    header(1, 8, 1, tr("Main Ch"), pink);
    header(1, 9, 1, tr("Pre Ch"), pink);
    header(1, 10, 1, tr("Time[sec]"), blue);
    header(1, 11, 1, tr("Group"), blue);
    header(1, 12, 1, tr("Times"), blue);

    for (int k = 0; k < Rows; ++k) {
        aLine *line = nullptr;
        switch (build) {
        case RowBuild::PlacedThenSheets:
            line = new aLine(grid, k + 2);
            break;
        case RowBuild::SheetsThenPlaced:
            line = new aLine;
            line->AddToGrid(grid, k + 2);
            break;
        case RowBuild::NoSheets:
            plainRow(grid, k + 2);
            continue;
        }
        rows->emplace_back(line);
        line->SetStep(k + 1);
    }
}

// A digest of the table's picture on its own tab, without the focus frame and cursor.
QString tablePicture(Ui::MainWindow &form)
{
    form.tabWidget->setCurrentIndex(form.tabWidget->indexOf(form.tab_9));
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    const QImage image = form.SA01->grab().toImage();
    const QByteArray bits(reinterpret_cast<const char *>(image.constBits()),
                          int(image.sizeInBytes()));
    return QString::number(image.width()) + QLatin1Char('x') + QString::number(image.height()) +
           QLatin1Char(':') +
           QString::fromLatin1(QCryptographicHash::hash(bits, QCryptographicHash::Sha1).toHex());
}

int sampleTable(const QString &way, qint64 spawned)
{
    const qint64 before = monoNs();
    QMainWindow window;
    Ui::MainWindow form;
    form.setupUi(&window);
    if (way == TableNoTabSheet || way == TableNoSheets)
        form.tabWidget->setStyleSheet(QString());
    const qint64 formDone = monoNs();
    std::vector<std::unique_ptr<aLine>> rows;
    buildTable(form.Program,
               way == TableSheetsFirst ? RowBuild::SheetsThenPlaced
               : way == TableNoSheets  ? RowBuild::NoSheets
                                       : RowBuild::PlacedThenSheets,
               &rows);
    const qint64 tableDone = monoNs();

    FirstPaint paint(&window);
    window.show();
    const qint64 shown = monoNs();
    if (!paint.wait()) {
        std::fprintf(stderr, "the window was not painted within %d ms\n", PaintWaitMs);
        return 1;
    }
    put("form", ms(before, formDone));
    put("table", ms(formDone, tableDone));
    putShowAndPaint(tableDone, shown, paint, spawned);
    put("fromForm", ms(before, paint.done));
    putText("picture", tablePicture(form));
    return 0;
}

// One sample in this process, started by the parent at spawned (monoNs()).
int runSample(int argc, char **argv, const QString &way, qint64 spawned, qint64 atMain,
              quint16 port)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    QTranslator translator;
    translator.load(QStringLiteral(":Kovrel_ja_JP"), QCoreApplication::applicationDirPath());
    QCoreApplication::installTranslator(&translator);
    const qint64 appReady = monoNs();
    put("main", ms(spawned, atMain));
    put("app", ms(atMain, appReady));

    if (way == StationNow || way == StationDialogsAtStart)
        return sampleStation(way == StationDialogsAtStart, port, spawned);
    if (way == TableNow || way == TableSheetsFirst || way == TableNoTabSheet ||
        way == TableNoSheets)
        return sampleTable(way, spawned);
    std::fprintf(stderr, "unknown way %s\n", qPrintable(way));
    return 2;
}

// ---- the parent ----

using Figures = QMap<QString, QString>;

// Runs one sample in a fresh process, serving the simulated chamber meanwhile; its figures,
// or none when it failed, after its error output.
Figures sample(const QString &way, quint16 port, const QTemporaryDir &work, bool *failed)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The file dialogs keep their state in the user's configuration: the work folder's.
    env.insert(QStringLiteral("HOME"), work.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), work.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), work.filePath(QStringLiteral("cache")));
    if (env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(work.path());

    QEventLoop loop;
    QObject::connect(&child, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                     &QEventLoop::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);

    const qint64 spawned = monoNs();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--sample"), way, QStringLiteral("--spawned"),
                 QString::number(spawned), QStringLiteral("--port"), QString::number(port)});
    guard.start(SampleWaitMs);
    if (child.state() != QProcess::NotRunning)
        loop.exec();
    const bool timedOut = child.state() != QProcess::NotRunning;
    if (timedOut) {
        child.kill();
        child.waitForFinished(5000);
    }

    Figures figures;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const int space = line.indexOf(' ');
        if (space > 0)
            figures.insert(QString::fromUtf8(line.left(space)),
                           QString::fromUtf8(line.mid(space + 1)));
    }
    if (timedOut || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !figures.contains(QStringLiteral("total"))) {
        std::fprintf(stderr, "sample %s failed (%s, exit code %d: %s); its error output:\n%s\n",
                     qPrintable(way),
                     timedOut                                     ? "timed out"
                     : child.exitStatus() != QProcess::NormalExit ? "crashed"
                                                                  : "ended",
                     child.exitCode(), qPrintable(child.errorString()),
                     child.readAllStandardError().constData());
        *failed = true;
        return Figures();
    }
    return figures;
}

double num(const Figures &f, const QString &key)
{
    bool ok = false;
    const double v = f.value(key).toDouble(&ok);
    return ok ? v : NAN;
}

struct Way
{
    QString name;
    std::vector<Figures> samples;

    double median(const char *key) const
    {
        std::vector<double> v;
        for (const Figures &f : samples)
            v.push_back(num(f, QLatin1String(key)));
        return ::median(v);
    }
    QStringList texts(const char *key) const
    {
        QStringList all;
        for (const Figures &f : samples)
            all << f.value(QLatin1String(key));
        all.removeDuplicates();
        return all;
    }
};

struct Line
{
    const char *key;
    const char *name;
};

// One line of a table: the medians of the ways, and after the second the saving of the first
// against it.
void printLine(const Line &line, const std::vector<const Way *> &ways)
{
    std::printf("  %-36s", line.name);
    for (size_t i = 0; i < ways.size(); ++i) {
        std::printf(" %11.1f ms", ways[i]->median(line.key));
        if (i == 1)
            std::printf(" %11.1f ms", ways[1]->median(line.key) - ways[0]->median(line.key));
    }
    std::printf("\n");
}

// The column headings, a line of them at a time.
void printHeadings(const std::vector<std::vector<const char *>> &lines)
{
    for (const std::vector<const char *> &columns : lines) {
        std::printf("  %-36s", "");
        for (const char *column : columns)
            std::printf(" %14s", column);
        std::printf("\n");
    }
}

int runAll(bool brief)
{
    const int samples = brief ? 2 : 15;
    std::printf(
        "Start-up, exec to first paint, offscreen; median of %d fresh processes per way%s\n",
        samples, brief ? " (brief run: figures are not meaningful)" : "");

    QTemporaryDir work;
    if (!work.isValid() || !QDir(work.path()).mkpath(QStringLiteral("progs")))
        return 1;
    SimChamber sim;
    sim.setKeepReceived(false);
    if (!sim.listen(QHostAddress(AdapterHost), 0)) {
        std::fprintf(stderr, "cannot listen on %s\n", qPrintable(AdapterHost));
        return 1;
    }

    Way stationNow{StationNow, {}};
    Way stationBefore{StationDialogsAtStart, {}};
    Way tableNow{TableNow, {}};
    Way tableBefore{TableSheetsFirst, {}};
    Way tableNoTabSheet{TableNoTabSheet, {}};
    Way tableNoSheets{TableNoSheets, {}};
    Way *const all[] = {&stationNow,  &stationBefore,   &tableNow,
                        &tableBefore, &tableNoTabSheet, &tableNoSheets};
    bool failed = false;
    // Taking turns, so that a change of the machine's load falls on every way alike.
    for (int i = 0; i < samples; ++i) {
        for (Way *way : all) {
            const Figures f = sample(way->name, sim.port(), work, &failed);
            if (!f.isEmpty())
                way->samples.push_back(f);
        }
    }
    for (const Way *way : all)
        failed |= way->samples.empty();
    if (failed)
        return 1;

    std::printf("\nThe station (%g step rows), against the simulated chamber on %s\n",
                stationNow.median("rows"), qPrintable(AdapterHost));
    printHeadings({{"now", "dialogs at", "saved"}, {"", "start", ""}, {"", "(before)", ""}});
    const Line stationLines[] = {{"main", "exec to main"},
                                 {"app", "QApplication and catalogue"},
                                 {"construct", "constructing MBEMain"},
                                 {"construct.form", "  the form (setupUi)"},
                                 {"construct.dialogs", "  the two program file dialogs"},
                                 {"construct.table", "  the header and the rows"},
                                 {"construct.rest", "  the rest"},
                                 {"show", "show"},
                                 {"paint", "first paint"},
                                 {"paint.waited", "  until its paint event (layout)"},
                                 {"paint.painting", "  painting the window"},
                                 {"total", "exec to first paint"}};
    for (const Line &line : stationLines)
        printLine(line, {&stationNow, &stationBefore});

    std::printf("\nThe program table alone in the window's form: header and %d rows, not "
                "connected\n",
                Rows);
    printHeadings({{"placed,", "sheets,", "saved", "tab without", "no sheets"},
                   {"then sheets", "then placed", "", "its sheet", "at all"},
                   {"(now)", "(before)", "", "(look changed)", "(look changed)"}});
    const Line tableLines[] = {{"form", "the form (setupUi)"},
                               {"table", "the header and the rows"},
                               {"show", "show"},
                               {"paint", "first paint"},
                               {"paint.waited", "  until its paint event (layout)"},
                               {"paint.painting", "  painting the window"},
                               {"fromForm", "form to first paint"}};
    for (const Line &line : tableLines)
        printLine(line, {&tableNow, &tableBefore, &tableNoTabSheet, &tableNoSheets});
    const QStringList now = tableNow.texts("picture");
    const bool samePicture = now.size() == 1 && now == tableBefore.texts("picture");
    std::printf("  %-36s %14s\n", "the table's picture as before",
                samePicture ? "same" : "DIFFERS");
    return samePicture ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const qint64 atMain = monoNs();
    QString way;
    qint64 spawned = 0;
    quint16 port = 0;
    bool brief = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--brief")
            brief = true;
        else if (a == "--sample" && i + 1 < argc)
            way = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--spawned" && i + 1 < argc)
            spawned = QByteArray(argv[++i]).toLongLong();
        else if (a == "--port" && i + 1 < argc)
            port = quint16(QByteArray(argv[++i]).toUInt());
    }
    if (!way.isEmpty())
        return runSample(argc, argv, way, spawned, atMain, port);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    return runAll(brief);
}
