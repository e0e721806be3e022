/*
 * Holds a map of keys to values in memory and mirrors it in a text file with one tab-separated
 * pair per line. load() sets the file name that both writers use, so it has to come before
 * setValue(). From then on a change goes into the map first and to the end of the file second.
 */
#include "store/conditions.h"

#include "base/logging.h"
#include "store/filereplacer.h"
#include "store/wholelineappender.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

Conditions::Conditions() = default;

void Conditions::load(const QString &name)
{
    fileName = name;
    entries.clear();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
        QTextStream in(&file);
        in.setCodec("UTF-8");
        while (!in.atEnd()) {
            const QStringList words = in.readLine().simplified().split(whiteSpace);
            // A line of fewer than two words, such as a blank one, has no pair to give and is
            // skipped.
            if (words.size() >= 2)
                entries[words[0]] = words[1];
        }
        file.close();
    }
    writeAll();
}

void Conditions::loadDefault()
{
    load(QString::fromLatin1(DefaultFile));
}

QString Conditions::value(const QString &key) const
{
    // Simplified as in setValue(), so both reach the same entry; an unknown key gives a null
    // string.
    return entries.value(key.simplified());
}

void Conditions::setValue(const QString &key, const QString &value)
{
    // A line break inside either text would end the journal line early; simplified() turns it into
    // a space.
    const QString k = key.simplified();
    const QString v = value.simplified();
    entries[k] = v;
    appendEntry(k, v);
}

// The journal may be the only record of the state: the compact copy replaces it only when it
// was written whole.
bool Conditions::writeAll()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream out(&buffer);
    out.setCodec("UTF-8");
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        out << it.key() << '\t' << it.value() << '\n';
    // Text may still sit in the stream's own buffer; without the flush, bytes would lack it.
    out.flush();
    QString error;
    if (!FileReplacer::replace(fileName, bytes, &error)) {
        qCDebug(lcStore).noquote() << "Can not rewrite [" + fileName + "]:" << error;
        return false;
    }
    return true;
}

// A change is one whole line or none: a line torn by a full disk would glue itself to the next.
void Conditions::appendEntry(const QString &key, const QString &value)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly | QIODevice::Text);
    QTextStream out(&buffer);
    out.setCodec("UTF-8");
    out << key << '\t' << value << '\n';
    out.flush();
    QString error;
    if (!WholeLineAppender::append(fileName, bytes, &error))
        qCDebug(lcStore).noquote() << "Can not append to [" + fileName + "]:" << error;
}
