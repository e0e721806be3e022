/*
 * Reads recorded runs back from their report folders and works out how far two of them differ.
 * read() loads a folder's files and hands their bytes to parse(), which turns the rows into curves
 * and shutter intervals counted in seconds from the run's start. That shared scale is what lets
 * largestDifference() set runs of different days against each other. runsOf() and previousFolder()
 * pick folders by their names and by whether a readings.csv is there, without opening it. Nothing
 * is kept between calls.
 */
#include "record/runcomparison.h"

#include "record/csvformat.h"
#include "record/readingsrow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// "YYYY-MM-DDTHHMMSS-" before the program's name in a report folder's name.
constexpr int StampLength = 18;

// The report's own files; any other file in the folder is the program's copy.
const QStringList ReportFiles{QStringLiteral("steps.csv"), QStringLiteral("readings.csv"),
                              QStringLiteral("run.png"), QStringLiteral("compare.png")};

// Text without a UTC offset is taken as local time. Text that is no valid date gives nullopt
// rather than a number, so that callers can skip it.
std::optional<qint64> isoMSecs(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t.toMSecsSinceEpoch();
}

bool readFile(const QString &path, QByteArray *bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = RunComparison::tr("%1: cannot read: %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    return true;
}

// The curve's value at t, between its first and last points.
double valueAt(const QVector<RunComparison::Point> &curve, double t)
{
    // Finds the first point at or after t. The binary search needs the curve in time order, and
    // the cases below need it to have at least one point.
    const auto after =
        std::lower_bound(curve.begin(), curve.end(), t,
                         [](const RunComparison::Point &p, double s) { return p.seconds < s; });
    if (after == curve.end())
        return curve.last().value;
    if (after == curve.begin() || after->seconds == t)
        return after->value;
    // Here p lies before t and *after behind it, so the divisor is above zero. With points (0 s,
    // 100) and (10 s, 200), t = 4 gives 100 + 100 * 4 / 10 = 140.
    const RunComparison::Point &p = *(after - 1);
    return p.value + (after->value - p.value) * (t - p.seconds) / (after->seconds - p.seconds);
}

} // namespace

std::optional<RunComparison::Run> RunComparison::read(const QString &folder, QString *error)
{
    const QDir dir(folder);
    if (!QFileInfo(folder).isDir()) {
        *error = RunComparison::tr("%1: not a run folder").arg(folder);
        return std::nullopt;
    }
    const QString readingsPath = dir.filePath(QStringLiteral("readings.csv"));
    if (!QFileInfo::exists(readingsPath)) {
        *error = RunComparison::tr("%1: no readings.csv; runs recorded before the run folders kept "
                                   "their readings cannot be compared")
                     .arg(folder);
        return std::nullopt;
    }
    QByteArray bytes;
    if (!readFile(readingsPath, &bytes, error))
        return std::nullopt;
    QByteArray steps;
    const QString stepsPath = dir.filePath(QStringLiteral("steps.csv"));
    // A missing steps.csv is accepted and leaves steps empty, so that parse() counts from the
    // first reading instead; one that is there but cannot be opened fails the whole read.
    if (QFileInfo::exists(stepsPath) && !readFile(stepsPath, &steps, error))
        return std::nullopt;
    QString programName;
    QByteArray program;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // The first file in name order that is not one of ReportFiles is taken as the program. Without
    // one, the name and the bytes stay empty and the run is still read.
    for (const QString &name : files) {
        if (ReportFiles.contains(name))
            continue;
        if (!readFile(dir.filePath(name), &program, error))
            return std::nullopt;
        programName = name;
        break;
    }
    return parse(folder, bytes, steps, programName, program, error);
}

std::optional<RunComparison::Run>
RunComparison::parse(const QString &folder, const QByteArray &bytes, const QByteArray &stepBytes,
                     const QString &programName, const QByteArray &program, QString *error)
{
    Run run;
    run.folder = folder;
    run.programName = programName;
    run.program = program;
    const QString readingsPath = QDir(folder).filePath(QStringLiteral("readings.csv"));
    const QVector<QStringList> readings = CsvFormat::lines(bytes);
    if (readings.isEmpty() || !readings.first().contains(QLatin1String("time"))) {
        *error = RunComparison::tr("%1: not a readings file").arg(readingsPath);
        return std::nullopt;
    }
    const QStringList &header = readings.first();
    // Columns are found by their header text, so their order in the file does not matter. A column
    // that is not there gets index -1, which the loops below check for.
    const int timeColumn = header.indexOf(QLatin1String("time"));
    std::array<int, RecordChannels::Count> measuredColumn;
    for (int ch = 0; ch < RecordChannels::Count; ++ch)
        measuredColumn[ch] = header.indexOf(RecordChannels::name(ch) + QLatin1String(" measured"));
    const QStringList shutterNames = ReadingsRow::shutterColumns();
    std::array<int, RecordChannels::Shutters> shutterColumn;
    for (int k = 0; k < RecordChannels::Shutters; ++k)
        shutterColumn[k] = header.indexOf(shutterNames.at(k));

    std::optional<qint64> start;
    const QVector<QStringList> steps = CsvFormat::lines(stepBytes);
    // The first line is the header, so a start needs at least two lines. A missing column or an
    // unreadable time leaves start unset.
    if (steps.size() > 1) {
        const int column = steps.first().indexOf(QLatin1String("actual start"));
        if (column >= 0 && column < steps.at(1).size())
            start = isoMSecs(steps.at(1).at(column));
    }

    // times and rows grow together, so one index serves both. rows points into readings, which
    // must not be changed while rows is in use.
    QVector<qint64> times;
    QVector<const QStringList *> rows;
    for (int i = 1; i < readings.size(); ++i) {
        const QStringList &line = readings.at(i);
        if (timeColumn >= line.size())
            continue;
        const std::optional<qint64> t = isoMSecs(line.at(timeColumn));
        if (!t)
            continue;
        times << *t;
        rows << &line;
    }
    if (!start && !times.isEmpty())
        start = times.first();
    // The 0 stands only when no row had a readable time; rows is then empty, so no curve is
    // measured from it.
    run.startMSecs = start.value_or(0);

    std::array<std::optional<double>, RecordChannels::Shutters> openSince;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &line = *rows.at(i);
        // Negative for a reading taken before the first step's start: a start at 10:00:05 puts a
        // reading of 10:00:03 at -2 s. run.length begins at 0 and so never falls below it.
        const double s = double(times.at(i) - run.startMSecs) / 1000.0;
        run.length = std::max(run.length, s);
        for (int ch = 0; ch < RecordChannels::Count; ++ch) {
            const int c = measuredColumn[ch];
            if (c < 0 || c >= line.size())
                continue;
            bool ok = false;
            const double v = line.at(c).toDouble(&ok);
            if (ok)
                run.curves[ch].append({s, v});
        }
        // An interval runs from the first row that says "1" to the first later row that does not.
        // Rows at 0, 1, 2 and 3 s with 0, 1, 1, 0 give 1 to 3 s. A missing cell counts as closed.
        for (int k = 0; k < RecordChannels::Shutters; ++k) {
            const int c = shutterColumn[k];
            const bool open = c >= 0 && c < line.size() && line.at(c) == QLatin1String("1");
            if (open && !openSince[k]) {
                openSince[k] = s;
            } else if (!open && openSince[k]) {
                run.shutters[k].append({*openSince[k], s});
                openSince[k].reset();
            }
        }
    }
    // A shutter still open in the last row has no closing row, so its interval ends with the run.
    for (int k = 0; k < RecordChannels::Shutters; ++k)
        if (openSince[k])
            run.shutters[k].append({*openSince[k], run.length});

    return run;
}

std::optional<RunComparison::Difference> RunComparison::largestDifference(const Run &a,
                                                                          const Run &b, int ch)
{
    const QVector<Point> &ca = a.curves.at(ch);
    const QVector<Point> &cb = b.curves.at(ch);
    if (ca.isEmpty() || cb.isEmpty())
        return std::nullopt;
    // The shared time starts at the later first point and ends at the earlier last one, so
    // valueAt() is not asked beyond either curve. If both fall on the same time, that one time is
    // still compared.
    const double from = std::max(ca.first().seconds, cb.first().seconds);
    const double to = std::min(ca.last().seconds, cb.last().seconds);
    if (from > to)
        return std::nullopt;
    // Between two neighbouring times of either curve the difference is a straight line, so
    // its largest size is at one of those times or at an end of the shared time.
    QVector<double> times{from, to};
    for (const QVector<Point> *curve : {&ca, &cb})
        for (const Point &p : *curve)
            if (p.seconds > from && p.seconds < to)
                times << p.seconds;
    std::sort(times.begin(), times.end());
    std::optional<Difference> out;
    // In time order and with a strict comparison, the earliest of several equal differences is
    // reported. Curves (0, 100), (10, 200) and (5, 150), (20, 150) share 5 to 10 s; the
    // differences are 0 and 50, so the result is 50 at 10 s.
    for (double t : times) {
        const double d = std::abs(valueAt(ca, t) - valueAt(cb, t));
        if (!out || d > out->value)
            out = Difference{d, t};
    }
    return out;
}

QStringList RunComparison::runsOf(const QString &runsFolder, const QString &program)
{
    const QDir dir(runsFolder);
    // Without QDir::Hidden, Unix leaves out names that start with a dot, such as the ".partial-"
    // folder a report is first written in.
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The stamp sorts as the time does.
    std::sort(names.begin(), names.end(), std::greater<>());
    QStringList out;
    for (const QString &name : qAsConst(names)) {
        if (name.size() < StampLength || name.at(StampLength - 1) != QLatin1Char('-'))
            continue;
        // A second run in the same second has "-2" after the program's name.
        const QString rest = name.mid(StampLength);
        // Only the flag of toInt() matters: for program "growth", "growth-2" is accepted and
        // "growth-test" is not.
        bool numbered = false;
        if (rest.startsWith(program + QLatin1Char('-')))
            rest.mid(program.size() + 1).toInt(&numbered);
        if ((rest == program || numbered) &&
            QFileInfo::exists(dir.filePath(name + QStringLiteral("/readings.csv"))))
            out << dir.filePath(name);
    }
    return out;
}

QString RunComparison::previousFolder(const QString &runsFolder, const QString &folderName)
{
    // Cutting the stamp off folderName leaves the program's name. The list comes newest first, so
    // the first run that does not sort after folderName is the one wanted.
    const QStringList runs = runsOf(runsFolder, folderName.mid(StampLength));
    for (const QString &run : runs)
        if (QFileInfo(run).fileName() <= folderName)
            return run;
    return QString();
}

// Compares the bytes and not the names, so a program saved under another name still counts as the
// same.
bool RunComparison::sameProgram(const Run &a, const Run &b)
{
    return a.program == b.program;
}
