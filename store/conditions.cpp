#include "conditions.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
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
    return entries.value(key.simplified());
}

void Conditions::setValue(const QString &key, const QString &value)
{
    const QString k = key.simplified();
    const QString v = value.simplified();
    entries[k] = v;
    appendEntry(k, v);
}

// The journal may be the only record of the state: the compact copy is written beside it and
// renamed over it, so a failed write never leaves a truncated file.
bool Conditions::writeAll()
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug().noquote() << "Can not rewrite [" + fileName + "]:" << file.errorString();
        return false;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
        out << it.key() << '\t' << it.value() << '\n';
    out.flush();
    if (!file.commit()) {
        qDebug().noquote() << "Can not rewrite [" + fileName + "]:" << file.errorString();
        return false;
    }
    return true;
}

void Conditions::appendEntry(const QString &key, const QString &value)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qDebug().noquote() << "Can not open [" + fileName + "]";
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    out << key << '\t' << value << '\n';
    out.flush();
    file.close();
}
