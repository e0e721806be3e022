/*
 * Turns a byte stream into events, one for each finished line. feed() sorts out escapes and line
 * ends, take() collects the bytes, and endLine() either runs the line as a command or frames it as
 * data. The unfinished line and its flags live in members, so a line, or an escape pair, may be
 * split over several feed() calls.
 */
#include "sim/simadapter.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// A plain decimal number of at most three digits; anything else is not a setting value.
bool parseSetting(const QByteArray &text, int *value)
{
    // Three digits keep the result at 999 or less, so it cannot overflow; a sign is refused like
    // any other non-digit.
    if (text.isEmpty() || text.size() > 3)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

} // namespace

QVector<SimAdapter::Event> SimAdapter::feed(const QByteArray &bytes)
{
    QVector<Event> events;
    for (char c : bytes) {
        // The byte after ESC is taken as it is, so LF, CR and ESC itself can be part of a line.
        if (m_escaped) {
            m_escaped = false;
            take(c, true, events);
        } else if (c == ESC) {
            m_escaped = true;
        } else if (c == '\n') {
            endLine(events);
        } else {
            take(c, false, events);
        }
    }
    return events;
}

void SimAdapter::resetLine()
{
    m_line.clear();
    m_escaped = false;
    m_plainStart = true;
    m_trailingCr = false;
    m_overflowing = false;
}

void SimAdapter::take(char c, bool escapedByte, QVector<Event> &events)
{
    if (m_overflowing)
        return;
    // A line of exactly MaxLineLength bytes still fits. The next byte drops it with a single
    // event, and the flag swallows the rest.
    if (m_line.size() >= MaxLineLength) {
        m_overflowing = true;
        m_line.clear();
        Event dropped;
        dropped.kind = Event::Dropped;
        events.append(dropped);
        return;
    }
    // An escaped '+' counts as data, so a line that starts with two of them can still reach an
    // instrument.
    if (m_line.size() < 2 && (escapedByte || c != '+'))
        m_plainStart = false;
    m_line.append(c);
    m_trailingCr = !escapedByte && c == '\r';
}

void SimAdapter::endLine(QVector<Event> &events)
{
    if (m_overflowing) {
        resetLine();
        return;
    }
    if (m_trailingCr)
        m_line.chop(1);
    Event event;
    if (m_plainStart && m_line.size() >= 2) {
        event = command(m_line);
    } else {
        event.kind = Event::Data;
        event.bytes = m_line + terminator();
        event.empty = m_line.isEmpty();
    }
    // Copied after command() has run, so a command's event already shows its own change.
    event.address = m_addr;
    event.readBack = m_autoOn;
    event.eoi = m_eoiOn;
    event.eos = m_eosMode;
    events.append(event);
    resetLine();
}

SimAdapter::Event SimAdapter::command(const QByteArray &text)
{
    Event event;
    event.kind = Event::Command;
    event.bytes = text;

    // "++addr 5" splits into "addr" and "5", while "++addr5" gives the unknown name "addr5" and is
    // not accepted.
    int nameEnd = 2;
    while (nameEnd < text.size() && !isBlank(text[nameEnd]))
        ++nameEnd;
    const QByteArray name = text.mid(2, nameEnd - 2);
    const QByteArray argument = text.mid(nameEnd).trimmed();

    struct Setting
    {
        int *number;
        bool *flag;
        int maximum;
    };
    Setting setting{nullptr, nullptr, 0};
    if (name == "addr")
        setting = {&m_addr, nullptr, MaxAddress};
    else if (name == "eos")
        setting = {&m_eosMode, nullptr, 3};
    else if (name == "auto")
        setting = {nullptr, &m_autoOn, 1};
    else if (name == "eoi")
        setting = {nullptr, &m_eoiOn, 1};
    else {
        event.accepted = false;
        return event;
    }

    if (argument.isEmpty()) {
        const int current = setting.flag ? (*setting.flag ? 1 : 0) : *setting.number;
        event.answer = QByteArray::number(current) + "\r\n";
        return event;
    }
    int value = 0;
    if (!parseSetting(argument, &value) || value > setting.maximum) {
        event.accepted = false;
        return event;
    }
    if (setting.flag)
        *setting.flag = value != 0;
    else
        *setting.number = value;
    return event;
}

QByteArray SimAdapter::terminator() const
{
    switch (m_eosMode) {
    case 0:
        return QByteArrayLiteral("\r\n");
    case 1:
        return QByteArrayLiteral("\r");
    case 2:
        return QByteArrayLiteral("\n");
    default:
        return QByteArray();
    }
}
