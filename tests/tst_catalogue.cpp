#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

// A translation is found by its exact context and source text, so a source text changed in the
// code or a form silently loses its Japanese text. lupdate collects what the code and the forms
// really ask for; every translated message of the catalogue must be among it.

namespace {

struct Message
{
    QString context;
    QString source;
    QString translation;
    bool unfinished = false;
    bool plural = false;
    bool commented = false;
};

using MessageKey = QPair<QString, QString>;

// Kept although no code asks for it: the series selector's placeholder "CheckBox" belongs to
// the context LineSelect and is replaced by the channel name before it is ever shown.
const QSet<MessageKey> askedForByNoCode = {{QStringLiteral("TShow"), QStringLiteral("CheckBox")}};

QString sourceDir()
{
    return QStringLiteral(KOVREL_SOURCE_DIR);
}

QString cataloguePath()
{
    return sourceDir() + QStringLiteral("/i18n/Kovrel_ja_JP.ts");
}

QVector<Message> readCatalogue(const QString &path, QString *error)
{
    QVector<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef element = xml.name();
        if (element == QLatin1String("context")) {
            context.clear();
        } else if (element == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (element == QLatin1String("message")) {
            Message m;
            m.context = context;
            m.plural = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            messages.append(m);
        } else if (!messages.isEmpty()) {
            Message &m = messages.last();
            if (element == QLatin1String("source")) {
                m.source = xml.readElementText();
            } else if (element == QLatin1String("translation")) {
                m.unfinished =
                    xml.attributes().value(QLatin1String("type")) == QLatin1String("unfinished");
                m.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (element == QLatin1String("comment") ||
                       element == QLatin1String("extracomment") ||
                       element == QLatin1String("translatorcomment")) {
                m.commented = true;
            }
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return messages;
}

QString describe(const MessageKey &key)
{
    return key.first + QStringLiteral(": \"") + key.second + QLatin1Char('"');
}

} // namespace

class TstCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void catalogueHoldsItsMessages();
    void translatedTextsOccurInCode();
};

void TstCatalogue::catalogueHoldsItsMessages()
{
    QString error;
    const QVector<Message> messages = readCatalogue(cataloguePath(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QSet<MessageKey> keys;
    QMap<QString, int> perContext;
    int translated = 0;
    for (const Message &m : messages) {
        QVERIFY2(!keys.contains({m.context, m.source}),
                 qPrintable(describe({m.context, m.source})));
        keys.insert({m.context, m.source});
        ++perContext[m.context];
        QVERIFY2(!m.plural && !m.commented, qPrintable(describe({m.context, m.source})));
        QVERIFY2(m.unfinished == m.translation.isEmpty(),
                 qPrintable(describe({m.context, m.source})));
        if (!m.unfinished)
            ++translated;
    }
    // 80 messages of the station's panels, the two texts of the link indicator, the 23 of the
    // alarms and notices (one of them for record lines dropped on a stalled disk, 5 for why a
    // channel gives no reading, a refused ramp's notice and its state), the 3 refusals of ramps
    // and programs that lack a reading or pass a limit and the 19 of the broker state in the
    // status bar, the growth record's message when it cannot be written, the 2 of a channel the
    // poll does not read during a program and the one of a program that waits for readings at
    // start, and the 15 texts of a run's picture;
    // the 5 of a limit that cannot be read and of Check's list of refused steps, and the 2 marks
    // of refused ramps in a run's picture; the settings that cannot be used, named at start,
    // and 5 more reasons of the broker state (the topic's faults and a refused publish); the
    // alarm of a run report not written and the 2 messages of reports written again later; the
    // broker's refusal of a user name or password it may not know, and its ban.
    // The 3 texts of a run's progress in the status bar.
    // The 25 texts of a program's preview picture, the 2 of its window and the 2 of its button.
    // The 7 durations and time units the two pictures share, in one context of their own.
    // The 4 refusals of a run folder that cannot be compared and the 5 texts of a comparison
    // picture.
    // The 2 texts of the comparison's button and the 6 of its window.
    QCOMPARE(messages.size(), 206);
    QCOMPARE(translated, 182);
    const QMap<QString, int> expected = {{QStringLiteral("AlarmBook"), 9},
                                         {QStringLiteral("AlarmConditions"), 2},
                                         {QStringLiteral("AlarmLabel"), 2},
                                         {QStringLiteral("AlarmWindow"), 11},
                                         {QStringLiteral("MainWindow"), 39},
                                         {QStringLiteral("MBEMain"), 51},
                                         {QStringLiteral("MqttPublisher"), 26},
                                         {QStringLiteral("PictureKit"), 7},
                                         {QStringLiteral("ProgramPicture"), 18},
                                         {QStringLiteral("ProgramPreviewWindow"), 2},
                                         {QStringLiteral("RunPicture"), 10},
                                         {QStringLiteral("aLine"), 7},
                                         {QStringLiteral("RunComparison"), 4},
                                         {QStringLiteral("RunComparisonPicture"), 5},
                                         {QStringLiteral("RunComparisonWindow"), 6},
                                         {QStringLiteral("TShow"), 3},
                                         {QStringLiteral("TShowView"), 4}};
    QCOMPARE(perContext, expected);
}

void TstCatalogue::translatedTextsOccurInCode()
{
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString scanned = work.filePath(QStringLiteral("scanned.ts"));
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.setWorkingDirectory(work.path());
    lupdate.start(QStringLiteral(KOVREL_LUPDATE),
                  {QStringLiteral("-silent"), QStringLiteral("-no-obsolete"),
                   QStringLiteral("-locations"), QStringLiteral("none"),
                   sourceDir() + QStringLiteral("/app"), sourceDir() + QStringLiteral("/chart"),
                   sourceDir() + QStringLiteral("/alarm"), sourceDir() + QStringLiteral("/monitor"),
                   sourceDir() + QStringLiteral("/record"), sourceDir() + QStringLiteral("/core"),
                   QStringLiteral("-ts"), scanned});
    QVERIFY2(lupdate.waitForFinished(120000), qPrintable(lupdate.errorString()));
    const QString output = QString::fromLocal8Bit(lupdate.readAll());
    QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
             qPrintable(output));

    QString error;
    const QVector<Message> inCode = readCatalogue(scanned, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error + QLatin1Char('\n') + output));
    QSet<MessageKey> found;
    for (const Message &m : inCode)
        found.insert({m.context, m.source});

    const QVector<Message> catalogue = readCatalogue(cataloguePath(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList lost;
    for (const Message &m : catalogue) {
        const MessageKey key{m.context, m.source};
        if (!m.unfinished && !found.contains(key) && !askedForByNoCode.contains(key))
            lost.append(describe(key));
    }
    QVERIFY2(lost.isEmpty(),
             qPrintable(QStringLiteral("translated but no longer asked for by the code:\n  ") +
                        lost.join(QStringLiteral("\n  "))));
}

QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
