/*
 * Takes the program from its command line to an exit code. run goes one of three ways: it prints
 * the help or version text, draws a preview or comparison picture without a window, or opens the
 * station's window and enters the event loop. The picture commands report failures on the error
 * stream and return 2, or 0 once the file is written. The picture and window ways both install the
 * translations before they draw or build anything, using translators that run itself holds.
 */
#include "app/stationmain.h"

#include "app/mbemain.h"
#include "app/quitsignals.h"
#include "base/logging.h"
#include "core/language.h"
#include "core/programfile.h"
#include "core/programpreview.h"
#include "core/stationsettings.h"
#include "kovrelversion.h"
#include "record/programpicture.h"
#include "record/runcomparison.h"
#include "record/runcomparisonpicture.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTextStream>
#include <QTranslator>

#include <limits>

namespace StationMain {

// An empty result means that neither text was asked for and the start goes on; with both options
// given, help wins. run calls this before there is an application object.
QString infoText(const QStringList &arguments)
{
    const StationSettings::Options options(arguments);
    if (options.isSet(StationSettings::Options::Help))
        return QStringLiteral("Usage: Kovrel [options]\n"
                              "MBE growth chamber control station.\n\n"
                              "  -j                  Japanese interface (default)\n"
                              "  -e                  English interface; the last of -j and -e "
                              "wins.\n"
                              "                      Started under a name containing "
                              "\"Kovrele\": always English.\n"
                              "  --adapter HOST      GPIB-Ethernet adapter address, port 1234\n"
                              "                      (settings key adapter/host, default "
                              "127.0.0.1)\n"
                              "  --program-dir DIR   folder of the program files\n"
                              "                      (settings key program/folder, default ") +
               StationSettings::defaultProgramDir() +
               QStringLiteral(")\n"
                              "  --run-program FILE  load this program file at start and run it\n"
                              "  --mqtt HOST[:PORT]  publish readings, events and alarms to this\n"
                              "                      MQTT broker, port 1883 by default (settings\n"
                              "                      key mqtt/host; the rest of mqtt/ only in the\n"
                              "                      settings file; off by default)\n"
                              "  --log-dir DIR       folder of the readings and event files\n"
                              "                      and the run reports (settings key\n"
                              "                      log/folder, default ") +
               StationSettings::defaultLogDir() +
               QStringLiteral(")\n"
                              "                      settings key log/interval: seconds between\n"
                              "                      readings lines, 0 (default) every cycle\n"
                              "  --chart generated|measured\n"
                              "                      what the chart draws: the generated signal\n"
                              "                      (default) or the measured temperatures\n"
                              "                      (settings key chart/source)\n"
                              "  --preview PROGRAM   draw this program file as it will run into\n"
                              "                      the picture of --output and end, without\n"
                              "                      window, adapter or record\n"
                              "  --compare RUN_FOLDER RUN_FOLDER...\n"
                              "                      draw the runs of these run report folders\n"
                              "                      over each other into the picture of\n"
                              "                      --output and end, without window, adapter\n"
                              "                      or record\n"
                              "  --output FILE.png   where --preview and --compare write their\n"
                              "                      picture\n"
                              "  --help              show this text\n"
                              "  --version           show the version\n\n"
                              "Settings file: ") +
               StationSettings::settingsFile() + QLatin1Char('\n');
    if (options.isSet(StationSettings::Options::Version))
        return QStringLiteral("Kovrel " KOVREL_VERSION "\n");
    return QString();
}

namespace {

// Without Japanese both translators stay unloaded and tr() gives the texts as they stand in the
// source. The caller has to keep the translators alive, because Qt holds only pointers to them.
void installCatalogues(const QStringList &arguments, QTranslator &translator,
                       QTranslator &qtTranslator)
{
    if (Language::wantsJapanese(arguments)) {
        // Failing to load Qt's own catalogue stops nothing: the station's texts are still
        // translated.
        if (Language::loadQtCatalogue(qtTranslator))
            QCoreApplication::installTranslator(&qtTranslator);
        // Installed last, so it is asked first.
        translator.load(QStringLiteral(":Kovrel_ja_JP"), QCoreApplication::applicationDirPath());
        QCoreApplication::installTranslator(&translator);
    }
}

} // namespace

int preview(const StationSettings &settings, QTextStream &err)
{
    // Checked first, so that no program is read and drawn for a picture with nowhere to go.
    if (settings.previewOutput.isEmpty()) {
        err << "Kovrel: --preview needs --output FILE.png\n";
        return 2;
    }
    QVector<ProgramFile::Row> rows;
    if (!ProgramFile::read(settings.previewProgram, MBEMain::ProgramRows, &rows)) {
        err << "Kovrel: cannot read the program file " << settings.previewProgram << '\n';
        return 2;
    }
    QVector<RampRule::Limits> limits;
    // value() gives a default for a channel without an entry in the settings, so limits gets one
    // entry per channel in any case.
    for (int ch = 0; ch < Station::ChannelCount; ++ch) {
        RampRule::Limits limit;
        limit.maxSetPoint = settings.maxSetPoint.value(ch);
        limit.maxRate = settings.maxRate.value(ch);
        limit.setPointText = settings.maxSetPointText.value(ch);
        limit.rateText = settings.maxRateText.value(ch);
        limits.append(limit);
    }
    // No adapter: no reading to start the first ramps from.
    const QVector<double> readings(Station::ChannelCount, std::numeric_limits<double>::quiet_NaN());
    const ProgramPreview model = ProgramPreview::build(rows, limits, readings);
    const QImage image =
        ProgramPicture().render(model, QFileInfo(settings.previewProgram).fileName());
    // The format is fixed, so the file holds PNG data whatever its name ends in, even "run.jpg".
    // This also catches a drawing that came out as a null image, which cannot be saved.
    if (!image.save(settings.previewOutput, "PNG")) {
        err << "Kovrel: cannot write the picture " << settings.previewOutput << '\n';
        return 2;
    }
    return 0;
}

int compare(const StationSettings &settings, QTextStream &err)
{
    if (settings.compareFolders.size() < 2) {
        err << "Kovrel: --compare needs two run folders or more\n";
        return 2;
    }
    if (settings.previewOutput.isEmpty()) {
        err << "Kovrel: --compare needs --output FILE.png\n";
        return 2;
    }
    QVector<RunComparison::Run> runs;
    // Keeps the order of the command line. The comparison window leaves out a run it cannot read,
    // but this stops at the first: if the second of three folders fails, the third is not read and
    // no picture is written.
    for (const QString &folder : settings.compareFolders) {
        QString error;
        const std::optional<RunComparison::Run> run = RunComparison::read(folder, &error);
        if (!run) {
            err << "Kovrel: " << error << '\n';
            return 2;
        }
        runs.append(*run);
    }
    if (!RunComparisonPicture().render(runs).save(settings.previewOutput, "PNG")) {
        err << "Kovrel: cannot write the picture " << settings.previewOutput << '\n';
        return 2;
    }
    return 0;
}

// The order matters: texts fetched with tr() while the window is built need the translators
// installed by then, and quiet log lines from its construction show only if they are switched on
// before it.
MBEMain *start(const QStringList &arguments, QTranslator &translator, QTranslator &qtTranslator)
{
    installCatalogues(arguments, translator, qtTranslator);
    const StationSettings settings = StationSettings::fromArguments(arguments);
    if (settings.logDebug)
        Logging::showQuietLines();
    auto *window = new MBEMain(settings);
    window->show();
    if (!settings.runProgram.isEmpty())
        window->RunProgramFile(settings.runProgram);
    return window;
}

int run(int argc, char **argv)
{
    // Copied before an application object exists, because Qt takes the options it knows out of
    // argc and argv. The program's own name stays as the first entry, since the language can
    // depend on it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString info = infoText(arguments);
    if (!info.isEmpty()) {
        QTextStream(stdout) << info;
        return 0;
    }
    qSetMessagePattern(QStringLiteral("%{type} %{file}:%{line} %{function}: %{message}"));

    const StationSettings::Options options(arguments);
    if (options.isSet(StationSettings::Options::Preview) ||
        options.isSet(StationSettings::Options::Compare)) {
        // A picture needs fonts but no screen.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The platform is chosen in this constructor, so the variable has to be set before it; a
        // value already in the environment is replaced.
        QGuiApplication app(argc, argv);
        QTranslator translator;
        QTranslator qtTranslator;
        installCatalogues(arguments, translator, qtTranslator);
        QTextStream err(stderr);
        const StationSettings settings = StationSettings::fromArguments(arguments);
        // settings.compare decides when both options are given. What was written to err comes out
        // at the latest when the stream is destroyed on return.
        return settings.compare ? compare(settings, err) : preview(settings, err);
    }

    // The style and the attributes come before the application object, which reads the scaling
    // attribute while it is constructed.
    QApplication::setStyle(QStringLiteral("Fusion"));
    // Sizes in device-independent pixels, so the window keeps its size on high-density
    // screens; at a device pixel ratio of 1 nothing changes.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Made before quitSignals, whose socket notifier needs the application's event dispatcher, and
    // therefore destroyed after it.
    QApplication app(argc, argv);
    // Before the window, so a shutdown from its first moment on ends it as closing it does.
    const QuitSignals quitSignals;
    QTranslator translator;
    QTranslator qtTranslator;
    start(arguments, translator, qtTranslator);
    // Returns once the application quits, for instance through quitSignals after a SIGTERM. The
    // locals then go in reverse order, the translators first and the application last.
    return app.exec();
}

} // namespace StationMain
