#include "record/runreport.h"

#include "core/recordtime.h"
#include "record/csvformat.h"
#include "record/readingslog.h"
#include "record/readingsrow.h"
#include "record/runcomparison.h"
#include "record/runcomparisonpicture.h"
#include "record/runpicture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int MaxNameLength = 64;
// Longer than this, the text after the last dot is taken for a part of the name.
constexpr int MaxSuffixLength = 16;

// A missing target becomes an empty field, so it can't be mistaken for a target of 0.
QString number(const std::optional<double> &v)
{
    return v ? QString::number(*v, 'g', 6) : QString();
}

} // namespace

QString RunReport::refusals(const RunRecord::Step &step)
{
    QStringList out;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        if (!step.refused[ch].isEmpty())
            out << RecordChannels::name(ch) + QLatin1String(": ") + step.refused[ch];
    return out.join(QLatin1String("; "));
}

// The copy's name is bounded as the folder's is, but keeps its suffix: it is still a program
// file to open.
QString RunReport::programCopyName(const QString &programPath)
{
    if (programPath.isEmpty())
        return QStringLiteral("unnamed.dat");
    const QFileInfo info(programPath);
    const QString suffix = info.suffix();
    if (suffix.isEmpty() || suffix.size() > MaxSuffixLength || safeName(suffix) != suffix)
        return safeName(info.fileName());
    return safeName(info.completeBaseName()) + QLatin1Char('.') + suffix;
}

QString RunReport::safeName(const QString &name)
{
    // Only the last path component counts, whichever separator the name used.
    const QString base = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    // Other characters become "_", and a run of them just one: "GaAs  test..v2.dat" with two
    // spaces gives "GaAs_test.v2.dat".
    QString out;
    for (const QChar c : base) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) {
            out += c;
        } else if (c == QLatin1Char('.')) {
            // Never two dots in a row, so the name can hold no "..".
            if (!out.endsWith(QLatin1Char('.')))
                out += c;
        } else if (!out.endsWith(QLatin1Char('_'))) {
            out += QLatin1Char('_');
        }
    }
    // Cut before trimming, so that a dot or underscore left at the cut is removed as well.
    out = out.left(MaxNameLength);
    while (out.startsWith(QLatin1Char('.')) || out.startsWith(QLatin1Char('_')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char('_')))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("unnamed") : out;
}

// Only the last suffix is dropped: "growth.v2.dat" gives "growth.v2". An empty path ends up as
// "unnamed".
QString RunReport::folderName(const RunRecord &run)
{
    return RecordTime::folderStamp(run.startMSecs) + QLatin1Char('-') +
           safeName(QFileInfo(run.programPath).completeBaseName());
}

QStringList RunReport::stepColumns()
{
    QStringList out{QStringLiteral("step"),           QStringLiteral("repeat"),
                    QStringLiteral("step time_s"),    QStringLiteral("planned start_s"),
                    QStringLiteral("actual start_s"), QStringLiteral("actual start")};
    out << ReadingsRow::shutterColumns();
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        out << RecordChannels::name(ch) + QLatin1String(" target");
    out << QStringLiteral("refused");
    return out;
}

QStringList RunReport::stepFields(const RunRecord &run, const RunRecord::Step &step)
{
    QStringList out{QString::number(step.step),
                    QString::number(step.repeat),
                    QString::number(step.timeSeconds, 'g', 6),
                    QString::number(step.plannedStartSeconds, 'f', 1),
                    RecordTime::seconds(step.startMSecs - run.startMSecs),
                    RecordTime::iso(step.startMSecs)};
    out << ReadingsRow::shutterFields(step.shutters);
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        out << number(step.targets[ch]);
    out << refusals(step);
    return out;
}

bool RunReport::contents(const QString &logFolder, const RunRecord &run,
                         RecordWriter::Folder *folder, QString *error)
{
    folder->path = QDir(logFolder).filePath(QStringLiteral("runs/") + folderName(run));
    folder->files.clear();

    QString programFile = programCopyName(run.programPath);
    // A program named like one of the report's own files must not be overwritten by it.
    if (programFile == QLatin1String("steps.csv") || programFile == QLatin1String("run.png") ||
        programFile == QLatin1String("readings.csv") || programFile == QLatin1String("compare.png"))
        programFile.prepend(QLatin1String("program-"));
    folder->files.append({programFile, run.programFile});

    QByteArray steps = CsvFormat::line(stepColumns());
    for (const RunRecord::Step &s : run.steps)
        steps += CsvFormat::line(stepFields(run, s));
    folder->files.append({QStringLiteral("steps.csv"), steps});
    // The run stands alone: its lines of the day's readings file, with that file's header.
    const QByteArray readings = CsvFormat::line(ReadingsLog::columns()) + run.readings;
    folder->files.append({QStringLiteral("readings.csv"), readings});

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!RunPicture().render(run).save(&buffer, "PNG")) {
        *error = QDir(folder->path).filePath(QStringLiteral("run.png")) +
                 QLatin1String(": cannot encode");
        return false;
    }
    folder->files.append({QStringLiteral("run.png"), png});

    folder->prepare = &RunReport::addComparison;
    return true;
}

void RunReport::addComparison(RecordWriter::Folder *folder)
{
    // A program that has run before is held against its previous run; a previous report
    // that cannot be read, or a picture that cannot be encoded, leaves the report without
    // the comparison.
    const QFileInfo report(folder->path);
    const QString previous = RunComparison::previousFolder(report.path(), report.fileName());
    if (previous.isEmpty())
        return;
    // The program's copy comes first, as contents() puts it.
    const RecordWriter::File program = folder->files.value(0);
    QByteArray readings;
    QByteArray steps;
    for (const RecordWriter::File &file : qAsConst(folder->files)) {
        if (file.name == QLatin1String("readings.csv"))
            readings = file.bytes;
        else if (file.name == QLatin1String("steps.csv"))
            steps = file.bytes;
    }
    QString unread;
    const std::optional<RunComparison::Run> before = RunComparison::read(previous, &unread);
    const std::optional<RunComparison::Run> now =
        RunComparison::parse(folder->path, readings, steps, program.name, program.bytes, &unread);
    if (!before || !now)
        return;
    QByteArray comparison;
    QBuffer comparisonBuffer(&comparison);
    comparisonBuffer.open(QIODevice::WriteOnly);
    if (RunComparisonPicture().render({*before, *now}).save(&comparisonBuffer, "PNG"))
        folder->files.append({QStringLiteral("compare.png"), comparison});
}

QString RunReport::write(const QString &logFolder, const RunRecord &run, QString *error)
{
    RecordWriter::Folder folder;
    if (!contents(logFolder, run, &folder, error))
        return QString();
    folder.prepare(&folder);
    return RecordWriter::writeFolder(folder, error);
}
