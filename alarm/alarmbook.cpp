/*
 * Keeps the listed alarms in m_listed, where the position is the order of raising and the last
 * entry is the newest. Conditions reach an entry by kind and channel, the operator by id. An entry
 * leaves the list once it is both inactive and acknowledged, whichever comes last. Changes are
 * made first and told afterwards: the signal for the one alarm goes out with a copy, then
 * changed().
 */
#include "alarm/alarmbook.h"

#include "base/clock.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

const char *textTemplate(Alarm::Kind kind)
{
    // In the order of Kind, like the keys of kindKey(). The marks use the context "AlarmBook",
    // which is the one tr() looks in when text() passes it a template.
    static const char *const templates[Alarm::KindCount] = {
        QT_TRANSLATE_NOOP("AlarmBook", "%1: no reading"),
        QT_TRANSLATE_NOOP("AlarmBook", "%1: off the set point"),
        QT_TRANSLATE_NOOP("AlarmBook", "%1: set point refused (NAK)"),
        QT_TRANSLATE_NOOP("AlarmBook", "Adapter link down"),
        QT_TRANSLATE_NOOP("AlarmBook", "Readings log not written"),
        QT_TRANSLATE_NOOP("AlarmBook", "Growth record lines dropped"),
        QT_TRANSLATE_NOOP("AlarmBook", "%1: not read"),
        QT_TRANSLATE_NOOP("AlarmBook", "%1: ramp refused"),
        QT_TRANSLATE_NOOP("AlarmBook", "Run report not written"),
    };
    const int k = int(kind);
    return k >= 0 && k < Alarm::KindCount ? templates[k] : "";
}

QString fill(const QString &pattern, const QString &channel, const QString &detail)
{
    // The link and log templates have no %1, and arg() on them would only give a warning. The
    // detail is added after arg(), so a percent sign in it is left alone.
    const QString text = pattern.contains(QLatin1String("%1")) ? pattern.arg(channel) : pattern;
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}

// The link's alarm explains the channels' while it lasts; a lasting notice comes after the
// alarms that last.
int rank(const Alarm &a)
{
    // Lower ranks come first: link down 0, other lasting alarms 1, lasting notices 2, then the
    // ended link alarm 3 and everything else that has ended 4.
    if (!a.active)
        return a.kind == Alarm::Kind::LinkDown ? 3 : 4;
    if (a.notice())
        return 2;
    return a.kind == Alarm::Kind::LinkDown ? 0 : 1;
}

} // namespace

AlarmBook::AlarmBook(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Alarm>();
}

Alarm AlarmBook::newAlarm(Alarm::Kind kind, int channel, const Alarm::Detail &detail)
{
    Alarm a;
    // Ids start at 1, so the id 0 of a default Alarm can mean that there is none.
    a.id = m_nextId++;
    a.kind = kind;
    a.channel = channel;
    a.text = text(kind, channel, detail);
    a.englishText = englishText(kind, channel, detail);
    a.raisedMSecs = Clock::nowMSecs();
    return a;
}

int AlarmBook::raise(Alarm::Kind kind, int channel, const Alarm::Detail &detail)
{
    const int i = indexOf(kind, channel);
    // The conditions raise an active alarm again at every check, so this path must stay quiet: no
    // raised() signal, and changed() only for a new text. The acknowledgement is kept even when
    // the detail changes.
    if (i >= 0 && m_listed[i].active) {
        Alarm &a = m_listed[i];
        const QString english = englishText(kind, channel, detail);
        if (a.englishText != english) {
            a.text = text(kind, channel, detail);
            a.englishText = english;
            emit changed();
        }
        return a.id;
    }
    // An inactive entry still in the list is unacknowledged, so the flag needs no reset here.
    if (i >= 0) {
        // Came back before anyone acknowledged it: the same alarm, raised again, and last.
        raiseAgain(i, detail);
        m_listed.last().active = true;
        m_listed.last().clearedMSecs = 0;
    } else {
        m_listed.append(newAlarm(kind, channel, detail));
    }
    // A copy, because a slot of raised() may change the list and a reference into it would not
    // survive that.
    const Alarm a = m_listed.last();
    emit raised(a);
    emit changed();
    return a.id;
}

int AlarmBook::note(Alarm::Kind kind, int channel, const Alarm::Detail &detail)
{
    const QString english = englishText(kind, channel, detail);
    int i = -1;
    for (int j = 0; j < m_listed.size() && i < 0; ++j) {
        const Alarm &a = m_listed[j];
        // The text must match as well, unlike in raise(): two ramps of one channel refused for
        // different reasons make two entries, while the same reason twice moves the one entry to
        // the end.
        if (a.kind == kind && a.channel == channel && !a.active && a.englishText == english)
            i = j;
    }
    if (i >= 0) {
        raiseAgain(i, detail);
    } else {
        m_listed.append(newAlarm(kind, channel, detail));
    }
    Alarm &a = m_listed.last();
    a.active = false;
    // A moment ends when it starts, so toJson() gives the same time for raised and cleared.
    a.clearedMSecs = a.raisedMSecs;
    const Alarm noted = a;
    emit raised(noted);
    emit changed();
    return noted.id;
}

// Keeps the id, so an acknowledgement by id still finds the alarm. The entry moves to the end,
// which makes i stale; callers go on with m_listed.last() and set active and clearedMSecs
// themselves.
void AlarmBook::raiseAgain(int i, const Alarm::Detail &detail)
{
    Alarm again = m_listed.takeAt(i);
    again.raisedMSecs = Clock::nowMSecs();
    again.raisedAgain = true;
    again.text = text(again.kind, again.channel, detail);
    again.englishText = englishText(again.kind, again.channel, detail);
    m_listed.append(again);
}

void AlarmBook::clear(Alarm::Kind kind, int channel)
{
    const int i = indexOf(kind, channel);
    // Callers clear without asking first, often at every poll, so a condition that is not active
    // must cause no signal.
    if (i < 0 || !m_listed[i].active)
        return;
    m_listed[i].active = false;
    m_listed[i].clearedMSecs = Clock::nowMSecs();
    const Alarm a = m_listed[i];
    // listed() depends on active, so this test has to follow the change above. An unacknowledged
    // alarm stays in the list with its end time.
    if (!a.listed())
        m_listed.removeAt(i);
    emit cleared(a);
    emit changed();
}

bool AlarmBook::acknowledge(int id)
{
    const int i = indexOf(id);
    if (i < 0 || m_listed[i].acknowledged)
        return false;
    acknowledgeAt(i);
    emit changed();
    return true;
}

void AlarmBook::acknowledgeAll()
{
    bool any = false;
    // The index moves on only past an entry that stays. With two ended alarms, the first is
    // dropped at 0, the second slides to 0 and is handled next.
    for (int i = 0; i < m_listed.size();) {
        if (m_listed[i].acknowledged) {
            ++i;
            continue;
        }
        if (!acknowledgeAt(i))
            ++i;
        any = true;
    }
    if (any)
        emit changed();
}

// Leaves changed() to the callers, so acknowledgeAll() sends it once for the whole list.
bool AlarmBook::acknowledgeAt(int i)
{
    m_listed[i].acknowledged = true;
    const Alarm a = m_listed[i];
    const bool dropped = !a.listed();
    if (dropped)
        m_listed.removeAt(i);
    emit acknowledged(a);
    return dropped;
}

bool AlarmBook::isActive(Alarm::Kind kind, int channel) const
{
    const int i = indexOf(kind, channel);
    return i >= 0 && m_listed[i].active;
}

QVector<Alarm> AlarmBook::inOrder() const
{
    QVector<Alarm> ordered = m_listed;
    // Reversing puts the newest first, and the stable sort keeps that order within a rank. Raised
    // as Ga no reading, link down, Be deviation, all active, the list becomes Be, link, Ga and
    // then, by ranks 1, 0, 1, link, Be, Ga.
    std::reverse(ordered.begin(), ordered.end());
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Alarm &a, const Alarm &b) { return rank(a) < rank(b); });
    return ordered;
}

Alarm AlarmBook::headline() const
{
    const QVector<Alarm> ordered = inOrder();
    return ordered.isEmpty() ? Alarm() : ordered.first();
}

Alarm AlarmBook::newest() const
{
    return m_listed.isEmpty() ? Alarm() : m_listed.last();
}

Alarm AlarmBook::alarm(int id) const
{
    const int i = indexOf(id);
    return i >= 0 ? m_listed[i] : Alarm();
}

int AlarmBook::unacknowledgedCount() const
{
    int n = 0;
    for (const Alarm &a : m_listed)
        n += a.acknowledged ? 0 : 1;
    return n;
}

int AlarmBook::unacknowledgedAlarmCount() const
{
    int n = 0;
    for (const Alarm &a : m_listed)
        n += a.acknowledged || a.notice() ? 0 : 1;
    return n;
}

QJsonArray AlarmBook::toJson() const
{
    return toJson(m_listed);
}

QJsonArray AlarmBook::toJson(const QVector<Alarm> &alarms)
{
    QJsonArray list;
    for (const Alarm &a : alarms)
        list.append(a.toJson());
    return list;
}

QString AlarmBook::text(Alarm::Kind kind, int channel, const Alarm::Detail &detail)
{
    return fill(tr(textTemplate(kind)), channelName(channel), detail.text);
}

// raise() and note() compare this text to tell whether a detail is new.
QString AlarmBook::englishText(Alarm::Kind kind, int channel, const Alarm::Detail &detail)
{
    return fill(QLatin1String(textTemplate(kind)), Alarm::englishChannelName(channel),
                detail.english);
}

QString AlarmBook::channelName(int channel)
{
    // The names of the cell panel, under the window's translation context.
    const QString english = Alarm::englishChannelName(channel);
    return english.isEmpty()
               ? QString()
               : QCoreApplication::translate("MBEMain", english.toLatin1().constData());
}

int AlarmBook::indexOf(Alarm::Kind kind, int channel) const
{
    // Gives the oldest match; note() can list several entries of one kind and channel.
    for (int i = 0; i < m_listed.size(); ++i) {
        if (m_listed[i].kind == kind && m_listed[i].channel == channel)
            return i;
    }
    return -1;
}

int AlarmBook::indexOf(int id) const
{
    for (int i = 0; i < m_listed.size(); ++i) {
        if (m_listed[i].id == id)
            return i;
    }
    return -1;
}
