// Chart drawing at every zoom, on a plain and a scaled screen, and the chart's sliding sample
// window, each measured against the way it was done before, side by side in one run.
#include "chart/curvepainter.h"
#include "chart/tseries.h"
#include "chart/tshowview.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVector>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const QSize ViewSize(1010, 510);
constexpr int Channels = 9;
constexpr int Samples = 200000;
constexpr double Period = 0.4;
// The newest sample; the window ends here.
constexpr double Now = Period * (Samples - 1);

struct View
{
    const char *name;
    double span;
};
const View Views[] = {{"300 s", 300}, {"1 hour", 3600}, {"1 day", 86400}, {"30 days", 2592000}};
// Device pixel ratios: a plain screen and a scaled one (QT_SCALE_FACTOR 2, a HiDPI monitor).
const double Ratios[] = {1.0, 2.0};

struct Drawing
{
    const char *name;
    CurvePainter::Drawing draw;
};
// The reference, the per-column drawing as it was (its lines through the painter, which on a
// scaled screen turns each short line into a polygon of its own) and as it is now (the
// columns' device pixels filled).
const Drawing Drawings[] = {{"per segment", &CurvePainter::drawSegments},
                            {"per column, before", &CurvePainter::drawColumnLines},
                            {"per column, now", &CurvePainter::drawColumns}};

double recordSample(int ch, double t)
{
    return std::sin((0.2 * ch + 1.0) * (t / 60 * 3.14)) * (50 + 10 * ch) + 500 - 30 * ch;
}

// Nine full buffers of the record file's test signal; channel 0 is highlighted, as at start.
TShowView &fullView()
{
    static TShowView *view = [] {
        auto *v = new TShowView;
        for (int ch = 0; ch < Channels; ++ch) {
            v->setSeriesVisible(ch, true);
            for (int k = 0; k < Samples; ++k)
                v->addPoint(ch, Period * k, recordSample(ch, Period * k));
        }
        return v;
    }();
    return *view;
}

void drawChart(benchmark::State &state, double span, double ratio, CurvePainter::Drawing drawing)
{
    TShowView &view = fullView();
    view.span = span;
    view.curveDrawing = drawing;
    QImage img(ViewSize * ratio, QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        img.fill(Qt::white);
        QPainter p(&img);
        view.drawChart(&p, ViewSize, Now);
    }
    benchmark::DoNotOptimize(img.constBits());
}

// Appending to a full buffer: the ring of TSeries against the plain vector that moved all
// its points to drop the oldest.
void appendRing(benchmark::State &state)
{
    TSeries s;
    for (int k = 0; k < Samples; ++k)
        s.append(k, k);
    double x = Samples;
    for (auto _ : state) {
        s.append(x, x);
        x += 1;
    }
    benchmark::DoNotOptimize(s.points.last());
}

void appendVectorRemove(benchmark::State &state)
{
    QVector<QPointF> v;
    for (int k = 0; k < Samples; ++k)
        v.append(QPointF(k, k));
    double x = Samples;
    for (auto _ : state) {
        v.append(QPointF(x, x));
        v.remove(0);
        x += 1;
    }
    benchmark::DoNotOptimize(v.last());
}

// Keeps every repetition's time per iteration, and the medians when the library reports them,
// so the summary can give medians either way.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            const std::string &name = run.run_name.function_name;
            const double s =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (run.run_type == Run::RT_Iteration) {
                seconds[name].push_back(s);
            } else if (run.aggregate_name == "median") {
                medians[name] = s;
                counts[name] = size_t(run.iterations);
            }
        }
    }

    // Median seconds per iteration; NaN when the benchmark did not run (filtered out).
    double median(const std::string &name) const
    {
        if (medians.count(name))
            return medians.at(name);
        const auto it = seconds.find(name);
        if (it == seconds.end() || it->second.empty())
            return NAN;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    size_t repetitions(const std::string &name) const
    {
        if (counts.count(name))
            return counts.at(name);
        const auto it = seconds.find(name);
        return it == seconds.end() ? 0 : it->second.size();
    }

private:
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, double> medians;
    std::map<std::string, size_t> counts;
};

std::string chartName(const View &v, double ratio, const char *drawing)
{
    const std::string scaled =
        ratio == 1.0 ? "" : " at ratio " + QByteArray::number(ratio).toStdString();
    return std::string("chart ") + v.name + scaled + ", " + drawing;
}

void printSummary(const SummaryReporter &r)
{
    std::printf("\nChart repaint, %d x %d view, %d channels x %d samples, channel 0 highlighted, "
                "at device pixel ratios 1 and 2 (median of %zu repetitions)\n",
                ViewSize.width(), ViewSize.height(), Channels, Samples,
                r.repetitions(chartName(Views[0], Ratios[0], Drawings[0].name)));
    std::printf("  %-8s %-7s %14s %19s %16s %14s\n", "view", "ratio", Drawings[0].name,
                Drawings[1].name, Drawings[2].name, "now vs before");
    for (const View &v : Views) {
        double ms[2][3];
        for (int k = 0; k < 2; ++k) {
            for (int d = 0; d < 3; ++d)
                ms[k][d] = r.median(chartName(v, Ratios[k], Drawings[d].name)) * 1e3;
            std::printf("  %-8s %-7g %11.3f ms %16.3f ms %13.3f ms %13.1fx\n", k == 0 ? v.name : "",
                        Ratios[k], ms[k][0], ms[k][1], ms[k][2], ms[k][1] / ms[k][2]);
        }
        std::printf("  %-8s %-7s %13.1fx %18.1fx %15.1fx\n", "", "2 vs 1", ms[1][0] / ms[0][0],
                    ms[1][1] / ms[0][1], ms[1][2] / ms[0][2]);
    }
    const double vec = r.median("append to a full buffer, QVector::remove(0)");
    const double ring = r.median("append to a full buffer, TSeries ring");
    std::printf("\nAppend to a full buffer of %d points (median)\n", Samples);
    std::printf("  %-26s %12.1f ns per sample\n", "QVector append + remove(0)", vec * 1e9);
    std::printf("  %-26s %12.1f ns per sample\n", "TSeries (ring)", ring * 1e9);
    std::printf("  %-26s %12.0fx\n", "ratio", vec / ring);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    // Each view's drawings run one after the other, at one ratio and then the other, so they
    // meet the same machine state.
    for (const View &v : Views) {
        for (double ratio : Ratios) {
            for (const Drawing &d : Drawings) {
                const double span = v.span;
                benchmark::RegisterBenchmark(chartName(v, ratio, d.name).c_str(),
                                             [span, ratio, draw = d.draw](benchmark::State &s) {
                                                 drawChart(s, span, ratio, draw);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
        }
    }
    benchmark::RegisterBenchmark("append to a full buffer, QVector::remove(0)", appendVectorRemove)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("append to a full buffer, TSeries ring", appendRing)
        ->Unit(benchmark::kNanosecond)
        ->UseRealTime();

    // Colours only on a terminal, as the library's own reporter does.
    SummaryReporter reporter(isatty(fileno(stdout)) ? benchmark::ConsoleReporter::OO_Defaults
                                                    : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printSummary(reporter);
    return 0;
}
