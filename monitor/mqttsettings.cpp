/*
 * Turns the settings file's MQTT keys into an MqttSettings and parses the broker address.
 * fromSettings() starts from the struct's defaults; host, port and topic change only when the file
 * holds a usable value, and without a host isConfigured() stays false. The address goes through
 * parseHostPort(), and the password comes either from the first line of a named file or straight
 * from its own key.
 */
#include "monitor/mqttsettings.h"

#include "base/logging.h"
#include "core/settingsreader.h"

#include <QFile>
#include <QSysInfo>

namespace {

QString firstLine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcMqtt) << "MQTT password file not readable:" << path;
        return QString();
    }
    QByteArray line = file.readLine();
    // Only the line ending is removed, in either LF or CR LF form; spaces stay, since they can be
    // part of a password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

MqttSettings MqttSettings::fromSettings(const SettingsReader &file)
{
    MqttSettings s;
    const QString hostKey = QStringLiteral("mqtt/host");
    const QString hostPort = file.text(hostKey).trimmed();
    // A rejected value leaves s.host empty, because parseHostPort() writes its results only on
    // success.
    if (!hostPort.isEmpty() && !parseHostPort(hostPort, &s.host, &s.port)) {
        qCDebug(lcMqtt) << "MQTT host setting not understood:" << hostPort;
        file.refuse(hostKey);
    }
    QString topic = file.text(QStringLiteral("mqtt/topic")).trimmed();
    // "lab/" becomes "lab", so that appending "/status" gives no empty level; "/" alone becomes
    // empty and keeps the default topic.
    while (topic.endsWith(QLatin1Char('/')))
        topic.chop(1);
    if (!topic.isEmpty())
        s.topic = topic;
    s.username = file.text(QStringLiteral("mqtt/username"));
    const QString passwordFile = file.text(QStringLiteral("mqtt/passwordFile"));
    s.password = passwordFile.isEmpty() ? file.text(QStringLiteral("mqtt/password"))
                                        : firstLine(passwordFile);
    s.caFile = file.text(QStringLiteral("mqtt/caFile"));
    s.readingsInterval =
        file.wholeNumber(QStringLiteral("mqtt/readingsInterval"), s.readingsInterval, 0);
    s.homeAssistant = file.flag(QStringLiteral("mqtt/homeAssistant"), s.homeAssistant);
    return s;
}

bool MqttSettings::parseHostPort(const QString &value, QString *host, quint16 *port)
{
    const QString text = value.trimmed();
    QString h = text;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const int close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portText = rest.mid(1);
        }
    } else if (text.count(QLatin1Char(':')) == 1) {
        // Two or more colons without brackets skip this branch: "::1" is a bare IPv6 host with the
        // default port.
        const int colon = text.indexOf(QLatin1Char(':'));
        h = text.left(colon);
        portText = text.mid(colon + 1);
        if (portText.isEmpty())
            return false;
    }
    if (h.isEmpty())
        return false;
    quint16 p = DefaultPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint n = portText.toUInt(&ok);
        // The range is checked before narrowing, as 70000 would wrap to 4464 in a quint16.
        if (!ok || n < 1 || n > 65535)
            return false;
        p = quint16(n);
    }
    *host = h;
    *port = p;
    return true;
}

QString MqttSettings::defaultTopic()
{
    QString name = QSysInfo::machineHostName();
    for (QChar &c : name) {
        // A slash would start another topic level, and "+" and "#" are wildcards that MQTT forbids
        // in a published topic.
        if (c == QLatin1Char('/') || c == QLatin1Char('+') || c == QLatin1Char('#'))
            c = QLatin1Char('_');
    }
    if (name.isEmpty())
        name = QStringLiteral("station");
    return QStringLiteral("kovrel/") + name;
}
