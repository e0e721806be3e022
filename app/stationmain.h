#pragma once

#include <QString>
#include <QStringList>

class MBEMain;
class QTextStream;
struct StationSettings;
class QTranslator;

// The station's entry point, kept apart from main() so that tests start the station the way
// the operator does.
namespace StationMain {

// The text --help or --version prints, whole; empty when the arguments ask for neither.
QString infoText(const QStringList &arguments);

// Brings the station up inside the running application: installs the Japanese catalogue
// through translator and Qt's own through qtTranslator when the language rule asks for it,
// creates and shows the window with the settings of the arguments and the settings file, and
// runs the program of --run-program. The window is never deleted; the translators must
// outlive it.
MBEMain *start(const QStringList &arguments, QTranslator &translator, QTranslator &qtTranslator);

// --preview: the picture of the program file as it would run, written to --output with
// nothing else; 0, or 2 with a message on err for a program that cannot be read or a picture
// that cannot be written. Needs a running QGuiApplication.
int preview(const StationSettings &settings, QTextStream &err);

// --compare: the picture of the runs of the report folders over each other, written to
// --output with nothing else; 0, or 2 with a message on err for fewer than two folders, a
// folder that cannot be read or has no readings.csv, or a picture that cannot be written.
// Needs a running QGuiApplication.
int compare(const StationSettings &settings, QTextStream &err);

// The whole start-up and the event loop; main() returns its result.
int run(int argc, char **argv);

} // namespace StationMain
