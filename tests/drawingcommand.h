#pragma once

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStringList>
#include <QtTest>

// The station's picture commands (--preview, --compare) run as an operator runs them: the
// built program, with a home of its own and no display, in a working folder.
namespace DrawingCommand {

// Every file under dir, relative to it.
inline QStringList filesUnder(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QString stderrText;
};

inline Outcome run(const QString &exe, const QStringList &arguments, const QString &home,
                   const QString &work)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char *key : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                            "QT_QPA_PLATFORM", "DISPLAY"})
        env.remove(QString::fromLatin1(key));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work);
    process.start(exe, arguments);
    Outcome out;
    out.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    out.exitCode = process.exitCode();
    out.stderrText = QString::fromLocal8Bit(process.readAllStandardError());
    return out;
}

} // namespace DrawingCommand
