/*
 * Builds the topics and JSON payloads from which Home Assistant creates a station's sensors;
 * sending them is the caller's part. The constructor turns the topic prefix into an id part once,
 * and every unique id and config topic starts from it. The public methods only describe their
 * sensors, and document() makes the JSON these share. State and availability topics keep the
 * prefix as given, since the station's documents go out under that one.
 */
#include "monitor/homeassistantdiscovery.h"

#include "core/channeltable.h"
#include "kovrelversion.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Compares with ASCII ranges because QChar::isLetterOrNumber() would also pass letters such as
// "é", which a discovery topic cannot hold.
bool allowed(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') ||
           c == QLatin1Char('-');
}

} // namespace

HomeAssistantDiscovery::HomeAssistantDiscovery(const QString &stationTopic) : m_topic(stationTopic)
{
    bool lost = false;
    for (const QChar c : stationTopic) {
        if (allowed(c)) {
            m_node += c;
        } else {
            // A slash alone loses nothing: "lab/mbe" gives "lab_mbe" without a hash, while the
            // space in "lab/mbe 1" makes it "lab_mbe_1_" and eight hex digits.
            lost = lost || c != QLatin1Char('/');
            m_node += QLatin1Char('_');
        }
    }
    if (lost) {
        // Hashes the prefix as given and nothing else, so the id stays the same from run to run.
        m_node += QLatin1Char('_') +
                  QString::fromLatin1(
                      QCryptographicHash::hash(stationTopic.toUtf8(), QCryptographicHash::Sha1)
                          .toHex()
                          .left(8));
    }
}

QVector<HomeAssistantDiscovery::Document> HomeAssistantDiscovery::channel(int ch, bool inUse) const
{
    // The templates look this id up under "channels", so the readings document must use the same
    // key.
    const QString id = ChannelTable::id(ch);
    const QString name = ChannelTable::name(ch);
    const QString readings = QStringLiteral("/readings");
    const QString celsius = QStringLiteral("\u00b0C");
    return {
        document({id + QLatin1String("_measured"), name + QLatin1String(" measured"), readings,
                  QStringLiteral("{{ value_json.channels.%1.measured }}").arg(id), celsius, true},
                 inUse),
        document({id + QLatin1String("_set_point"), name + QLatin1String(" set point"), readings,
                  QStringLiteral("{{ value_json.channels.%1.set_point }}").arg(id), celsius, true},
                 inUse)};
}

HomeAssistantDiscovery::Document HomeAssistantDiscovery::alarms() const
{
    return document({QStringLiteral("alarms"), QStringLiteral("Active alarms"),
                     QStringLiteral("/alarms"),
                     QStringLiteral("{{ value_json | selectattr('active') | list | count }}"),
                     QStringLiteral("alarms"), false},
                    true);
}

HomeAssistantDiscovery::Document HomeAssistantDiscovery::document(const Sensor &sensor,
                                                                  bool present) const
{
    // With node "lab_mbe" the alarm sensor becomes "lab_mbe_alarms". The topic must not depend on
    // whether the sensor is present, or the empty payload would miss the document it has to
    // remove.
    const QString unique = m_node + QLatin1Char('_') + sensor.object;
    Document doc;
    doc.topic = "homeassistant/sensor/" + unique.toUtf8() + "/config";
    if (!present)
        return doc;
    QJsonObject config{
        {QStringLiteral("name"), sensor.name},
        {QStringLiteral("unique_id"), unique},
        {QStringLiteral("object_id"), unique},
        {QStringLiteral("state_topic"), QString(m_topic + sensor.stateSuffix)},
        {QStringLiteral("value_template"), sensor.valueTemplate},
        {QStringLiteral("unit_of_measurement"), sensor.unit},
        {QStringLiteral("state_class"), QStringLiteral("measurement")},
        {QStringLiteral("availability_topic"), QString(m_topic + QLatin1String("/status"))},
        {QStringLiteral("availability_template"), QStringLiteral("{{ value_json.state }}")},
        {QStringLiteral("payload_available"), QStringLiteral("online")},
        {QStringLiteral("payload_not_available"), QStringLiteral("offline")},
        {QStringLiteral("device"),
         QJsonObject{{QStringLiteral("identifiers"), QJsonArray{QJsonValue(m_node)}},
                     {QStringLiteral("name"), QString(QStringLiteral("Kovrel ") + m_topic)},
                     {QStringLiteral("model"), QStringLiteral("Kovrel MBE station")},
                     {QStringLiteral("sw_version"), QStringLiteral(KOVREL_VERSION)}}},
    };
    // The alarm count goes without a device class, as its unit is no temperature.
    if (sensor.temperature)
        config.insert(QStringLiteral("device_class"), QStringLiteral("temperature"));
    doc.payload = QJsonDocument(config).toJson(QJsonDocument::Compact);
    return doc;
}
