#include "language.h"
#include "mbemain.h"
#include "stationsettings.h"

#include <QApplication>
#include <QTextStream>
#include <QTranslator>

#include <cstdio>
#include <cstring>

namespace {

bool hasArgument(int argc, char **argv, const char *name)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

void printHelp()
{
    QTextStream out(stdout);
    out << "Usage: Kovrel [options]\n"
           "MBE growth chamber control station.\n\n"
           "  -j                  Japanese interface (default)\n"
           "  -e                  English interface; the last of -j and -e wins.\n"
           "                      Started under a name containing \"Kovrele\": always English.\n"
           "  --adapter HOST      GPIB-Ethernet adapter address, port 1234\n"
           "                      (settings key adapter/host, default 127.0.0.1)\n"
           "  --program-dir DIR   folder of the program files\n"
           "                      (settings key program/folder, default "
        << StationSettings::defaultProgramDir()
        << ")\n"
           "  --run-program FILE  load this program file at start and run it\n"
           "  --help              show this text\n"
           "  --version           show the version\n\n"
           "Settings file: "
        << StationSettings::settingsFile() << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (hasArgument(argc, argv, "--help")) {
        printHelp();
        return 0;
    }
    if (hasArgument(argc, argv, "--version")) {
        std::printf("Kovrel %s\n", KOVREL_VERSION);
        return 0;
    }
    qSetMessagePattern(QStringLiteral("%{type} %{file}:%{line} %{function}: %{message}"));

    QApplication::setStyle(QStringLiteral("Fusion"));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool japanese = Language::wantsJapanese(arguments);

    QApplication app(argc, argv);
    QTranslator translator;
    if (japanese) {
        translator.load(QStringLiteral(":Kovrel_ja_JP"), QCoreApplication::applicationDirPath());
        QCoreApplication::installTranslator(&translator);
    }

    const StationSettings settings = StationSettings::fromArguments(arguments);
    auto *window = new MBEMain(settings);
    window->show();
    if (!settings.runProgram.isEmpty())
        window->RunProgramFile(settings.runProgram);
    return app.exec();
}
