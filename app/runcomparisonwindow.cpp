/*
 * Lists a program's run folders with check boxes and shows the ticked ones in one picture.
 * setProgram starts the search in the thread pool, fillList puts its result into the list and
 * ticks the first two, and compare hands the ticked folders to work, whose outcome showComparison
 * puts on the screen. One comparison is made at a time: a tick or resize meanwhile only sets
 * m_again, and showComparison then starts over instead of showing the outdated picture. The
 * widgets and m_read are used on the GUI thread alone; work gets copies.
 */
#include "app/runcomparisonwindow.h"

#include "record/runcomparisonpicture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Holds an item's full folder path, since its text is only the date and time.
constexpr int FolderRole = Qt::UserRole;

// "2027-01-04 05:36:11" of a run folder "2027-01-04T053611-<program>", with "(2)" for the
// second run of a second.
QString runText(const QString &folder, const QString &program)
{
    // The program's name starts at character 18. For the program "Growth" and a folder ending in
    // "-Growth-2", the number starts at 18 + 6 + 1 = 25 and is "2"; without a number that position
    // is past the end and mid gives an empty string.
    const QString name = QFileInfo(folder).fileName();
    QString out = name.left(10) + QLatin1Char(' ') + name.mid(11, 2) + QLatin1Char(':') +
                  name.mid(13, 2) + QLatin1Char(':') + name.mid(15, 2);
    const QString number = name.mid(18 + program.size() + 1);
    if (!number.isEmpty())
        out += QStringLiteral(" (%1)").arg(number);
    return out;
}

} // namespace

RunComparisonWindow::RunComparisonWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("RunComparisonWindow"));
    auto *heading = new QLabel(tr("Runs to compare"));
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("CompareRuns"));
    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("CompareMessage"));
    m_message->setWordWrap(true);
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("ComparePicture"));
    // The picture is drawn for the room it has, never the other way round.
    m_picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_picture->setMinimumSize(800, 520);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setStyleSheet(QStringLiteral("background: white"));

    auto *side = new QVBoxLayout;
    side->addWidget(heading);
    side->addWidget(m_list, 1);
    side->addWidget(m_message);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(side);
    layout->addWidget(m_picture, 1);
    m_list->setFixedWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00 (00)")) + 60);
    m_message->setFixedWidth(m_list->width());
    resize(1200, 700);

    connect(&m_listing, &QFutureWatcher<QStringList>::finished, this,
            &RunComparisonWindow::fillList);
    connect(&m_comparing, &QFutureWatcher<Outcome>::finished, this,
            &RunComparisonWindow::showComparison);
    connect(m_list, &QListWidget::itemChanged, this, &RunComparisonWindow::compare);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &RunComparisonWindow::finishWork);
}

RunComparisonWindow::~RunComparisonWindow()
{
    finishWork();
}

void RunComparisonWindow::finishWork()
{
    // Both waits return at once when nothing is running, so the destructor may repeat what
    // aboutToQuit has already done.
    m_listing.waitForFinished();
    m_comparing.waitForFinished();
}

void RunComparisonWindow::setProgram(const QString &runsFolder, const QString &program)
{
    m_program = program;
    setWindowTitle(tr("Earlier runs of %1").arg(program));
    m_message->setText(tr("Looking for the runs…"));
    m_listing.setFuture(QtConcurrent::run(&RunComparison::runsOf, runsFolder, program));
}

QStringList RunComparisonWindow::runs() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->data(FolderRole).toString();
    return out;
}

void RunComparisonWindow::fillList()
{
    const QStringList folders = m_listing.result();
    {
        // Filling the list changes items too; unblocked, setting a check state would call compare
        // on a half-filled list.
        const QSignalBlocker quiet(m_list);
        m_list->clear();
        for (const QString &folder : folders) {
            auto *item = new QListWidgetItem(runText(folder, m_program), m_list);
            item->setData(FolderRole, folder);
            item->setToolTip(folder);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            // The item is already in the list here, so the count is 1 and 2 for the first two,
            // which are ticked, and 3 for the next, which is not.
            item->setCheckState(m_list->count() <= 2 ? Qt::Checked : Qt::Unchecked);
        }
    }
    emit runsListed();
    compare();
}

void RunComparisonWindow::compare()
{
    if (m_comparing.isRunning()) {
        m_again = true;
        return;
    }
    QStringList folders;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->checkState() == Qt::Checked)
            folders << m_list->item(i)->data(FolderRole).toString();
    if (m_list->count() == 0) {
        m_message->setText(tr("No run of this program has kept its readings yet."));
    } else if (folders.size() < 2) {
        m_message->setText(tr("Tick two runs or more to compare them."));
    } else {
        m_message->setText(tr("Reading the runs…"));
        const QSize size = m_picture->size().expandedTo(m_picture->minimumSize());
        m_comparing.setFuture(QtConcurrent::run(&RunComparisonWindow::work, folders, m_read, size,
                                                devicePixelRatioF()));
        return;
    }
    // Fewer than two runs are ticked: the old picture goes, and pictureShown announces the message
    // in its place.
    m_compared.clear();
    m_image = QImage();
    m_picture->clear();
    emit pictureShown();
}

// Runs in the pool and, being static, has no window to reach into. known is its own copy, so runs
// read here are added to it without touching m_read. A folder that cannot be read adds an error
// and is left out: of three folders with one unreadable, the other two are still drawn.
RunComparisonWindow::Outcome RunComparisonWindow::work(const QStringList &folders,
                                                       QHash<QString, RunComparison::Run> known,
                                                       const QSize &size, qreal pixelRatio)
{
    Outcome out;
    for (const QString &folder : folders) {
        auto run = known.constFind(folder);
        if (run == known.constEnd()) {
            QString error;
            const std::optional<RunComparison::Run> read = RunComparison::read(folder, &error);
            if (!read) {
                out.errors << error;
                continue;
            }
            run = known.insert(folder, *read);
        }
        out.folders << folder;
        out.runs << *run;
    }
    if (out.runs.size() >= 2)
        out.image = RunComparisonPicture(size).render(out.runs, pixelRatio);
    return out;
}

void RunComparisonWindow::showComparison()
{
    const Outcome outcome = m_comparing.result();
    // Only the runs ticked are kept, so that a long list read through costs no more memory
    // than the picture does.
    m_read.clear();
    for (const RunComparison::Run &run : outcome.runs)
        m_read.insert(run.folder, run);
    // The ticks or the size changed during the work. m_read is already refilled, so the next round
    // reads only the folders it lacks.
    if (m_again) {
        m_again = false;
        compare();
        return;
    }
    m_compared = outcome.image.isNull() ? QStringList() : outcome.folders;
    m_image = outcome.image;
    m_picture->setPixmap(QPixmap::fromImage(m_image));
    QStringList messages = outcome.errors;
    if (m_image.isNull())
        messages << tr("Tick two runs or more to compare them.");
    m_message->setText(messages.join(QLatin1Char('\n')));
    emit pictureShown();
}

void RunComparisonWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // There is nothing to redraw unless a picture is shown or being made. However many resizes
    // fall into one comparison, they add up to a single further one.
    if (!m_compared.isEmpty() || m_comparing.isRunning())
        compare();
}
