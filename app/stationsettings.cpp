/*
 * Layers the settings from the weakest source to the strongest: the struct's defaults are the
 * fallbacks for the INI lookup, whose results are the fallbacks for the command-line scan.
 */
#include "stationsettings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

// The value of "--name VALUE" or "--name=VALUE"; the last occurrence wins.
QString optionValue(const QStringList &arguments, const QString &name, const QString &fallback)
{
    QString value = fallback;
    const QString withEquals = name + QLatin1Char('=');
    for (int i = 1; i < arguments.size(); ++i) {
        // A bare name as the last argument has no value to take and is ignored; otherwise ++i
        // consumes the value, so it is not itself read as an option.
        if (arguments[i] == name && i + 1 < arguments.size())
            value = arguments[++i];
        else if (arguments[i].startsWith(withEquals))
            value = arguments[i].mid(withEquals.size());
    }
    return value;
}

} // namespace

StationSettings StationSettings::fromArguments(const QStringList &arguments)
{
    StationSettings s;
    QSettings file(settingsFile(), QSettings::IniFormat);
    s.adapterHost = file.value(QStringLiteral("adapter/host"), s.adapterHost).toString();
    s.programDir = file.value(QStringLiteral("program/folder"), s.programDir).toString();
    s.adapterHost = optionValue(arguments, QStringLiteral("--adapter"), s.adapterHost);
    s.programDir = optionValue(arguments, QStringLiteral("--program-dir"), s.programDir);
    // No file key is read here, so the program to run comes from this launch's arguments alone.
    s.runProgram = optionValue(arguments, QStringLiteral("--run-program"), QString());
    return s;
}

QString StationSettings::settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Kovrel/Kovrel.ini");
}

QString StationSettings::defaultProgramDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) +
           QStringLiteral("/Kovrel-progs");
}
