#pragma once

#include <QString>
#include <QStringList>

// The station's settings: each one from its command-line option, else from the settings file
// (INI), else its default.
struct StationSettings
{
    // Where the simulated chamber listens; the instrument-LAN address is the operator's to set.
    QString adapterHost = QStringLiteral("127.0.0.1");
    int adapterPort = 1234;
    QString programDir = defaultProgramDir();
    // A program file to load and run right after start; none by default.
    QString runProgram;

    static StationSettings fromArguments(const QStringList &arguments);
    // The settings file, Kovrel/Kovrel.ini under the user's configuration folder.
    static QString settingsFile();
    static QString defaultProgramDir();
};
