// The simulated adapter's byte parser and the temperature controllers behind it. The input's
// first byte is a mode: bits 0-5 the longest read the rest is cut into, bit 6 the controllers'
// trailing check byte, bit 7 a parser that starts just short of its line limit. The events
// must not depend on the cuts. Every data frame for the controllers' bus address goes to them,
// and their answers must keep their shapes.
#include "base/clock.h"
#include "sim/simadapter.h"
#include "sim/simchamber.h"
#include "sim/simcontrollers.h"

#include <QByteArray>
#include <QVector>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborts because the fuzzer takes a crash as its finding and keeps the input that led to it.
void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_simadapter: %s\n", what);
        std::abort();
    }
}

bool sameEvents(const QVector<SimAdapter::Event> &a, const QVector<SimAdapter::Event> &b)
{
    // Sizes are compared first because the loop indexes b by the size of a.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const SimAdapter::Event &x = a[i];
        const SimAdapter::Event &y = b[i];
        if (x.kind != y.kind || x.bytes != y.bytes || x.answer != y.answer ||
            x.accepted != y.accepted || x.address != y.address || x.readBack != y.readBack ||
            x.eoi != y.eoi)
            return false;
    }
    return true;
}

void checkSettings(const SimAdapter &adapter)
{
    check(adapter.pendingBytes() <= SimAdapter::MaxLineLength, "an unfinished line past the limit");
    check(adapter.address() >= 0 && adapter.address() <= SimAdapter::MaxAddress,
          "an address out of range");
    check(adapter.eos() >= 0 && adapter.eos() <= 3, "an end-of-string mode out of range");
}

// The frame is STX, '0', the unit digit, seven bytes that are not looked at, and ETX at index 10:
// 11 bytes, or 12 with the check byte.
bool isValueReply(const QByteArray &line, bool withCheck)
{
    // The size test stands first, so a short answer is never indexed past its end.
    if (line.size() != (withCheck ? 12 : 11) || line[0] != SimControllers::STX || line[1] != '0' ||
        !SimControllers::isUnit(line[2] - '0') || line[10] != SimControllers::ETX)
        return false;
    // The check byte covers the first 11 bytes, STX and ETX included.
    return !withCheck || line[11] == SimControllers::checkByte(line.left(11));
}

void checkAnswer(const SimControllers &controllers, const SimControllers::Answer &answer,
                 bool withCheck)
{
    if (!answer.given) {
        check(answer.line.isEmpty() && answer.setPointUnit == 0, "an answer that was not given");
        return;
    }
    const QByteArray &line = answer.line;
    const bool shaped = line == "ER" || line == QByteArray(1, SimControllers::ACK) ||
                        line == QByteArray(1, SimControllers::NAK) || isValueReply(line, withCheck);
    check(shaped, "a controller answer of an unknown shape");
    // Unit 0 means that the command set no set point.
    if (answer.setPointUnit != 0) {
        check(SimControllers::isUnit(answer.setPointUnit), "a set point for no unit");
        check(line == QByteArray(1, SimControllers::ACK), "a set point stored without ACK");
        // handle() has already run when this function is entered, so this reads the controllers'
        // state after the command.
        const double sp = controllers.setPoint(answer.setPointUnit);
        check(sp >= SimControllers::MinValue && sp <= SimControllers::MaxValue,
              "a set point out of range");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Each input starts at the same moment, so the controllers' values repeat with it.
    Clock::setTestTime(1700000000000);

    // For example, 0x45 gives reads of at most 5 bytes, with the check byte and without the
    // filler.
    const uint8_t mode = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data) + 1, int(size - 1));

    SimAdapter whole;
    SimAdapter cut;
    if (mode & 0x80) {
        // The filler holds no line end and stops eight bytes below the limit, so a few bytes of
        // the stream are enough to cross it. Both parsers get it, to start alike.
        const QByteArray filler(SimAdapter::MaxLineLength - 8, 'x');
        whole.feed(filler);
        cut.feed(filler);
    }
    // One uncut feed gives the reference for the events and for the settings compared at the end.
    const QVector<SimAdapter::Event> expected = whole.feed(stream);
    checkSettings(whole);

    SimControllers controllers;
    const bool withCheck = mode & 0x40;
    controllers.setTrailingCheckByte(withCheck);
    QVector<SimAdapter::Event> events;
    // Seeded from the input alone, so a failing input is cut the same way when it is run again.
    uint32_t state = mode;
    int at = 0;
    while (at < stream.size()) {
        state = state * 1103515245u + 12345u;
        // With 5 in the low six bits the remainder is 0 to 4 and the length 1 to 5. A 0 there
        // would divide by zero, so 1 stands in and every read is one byte.
        const int length = 1 + int((state >> 16) % (mode & 0x3F ? (mode & 0x3F) : 1));
        for (const SimAdapter::Event &event : cut.feed(stream.mid(at, length))) {
            events.append(event);
            if (event.kind == SimAdapter::Event::Data &&
                event.address == SimChamber::ControllerAddress)
                checkAnswer(controllers, controllers.handle(event.bytes), withCheck);
        }
        checkSettings(cut);
        // The top 12 bits move the test clock on by 0 to 4095, so later commands can meet the
        // controllers at other moments.
        Clock::advance(qint64(state >> 20));
        at += length;
    }
    check(sameEvents(events, expected), "the events depend on how the bytes were cut");
    // Equal events do not show what the parsers still hold, so the settings and the unfinished
    // line's length are compared too.
    check(cut.address() == whole.address() && cut.autoMode() == whole.autoMode() &&
              cut.eos() == whole.eos() && cut.eoi() == whole.eoi() &&
              cut.pendingBytes() == whole.pendingBytes(),
          "the settings depend on how the bytes were cut");
    return 0;
}
