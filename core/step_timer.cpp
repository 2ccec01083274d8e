// The StepTimer's setting, and the one way an error is reported: the
// message into shell.errorText and STATE_ERROR, which the scheduler's next tick
// shows.  Every subsystem arms the timer or reports through these two (the
// launch arms it as its time-out), so they stand apart from the scheduler
// that calls the subsystems.
#include <cstdarg>
#include <cstdio>

#include "platform/winconst.h"
#include "core/core.h"

namespace core {

void ArmStepTimer(Player& player, unsigned milliseconds, std::uint64_t fromMicros) {
    if (!player.shell.window) return;  // the run has finished
    // One tick per setting, due the interval after the step began: a step
    // that waited longer than the interval is followed at once, and never
    // by more than one tick.
    if (SysSetPacedTimer(player.shell.window, STEP_TIMER, milliseconds, fromMicros)) return;
    // Without the StepTimer the hidden player would wait for ever: report
    // it, and deliver the tick that shows the message by hand.
    if (player.shell.state != STATE_ERROR && player.shell.state != STATE_FINISH) SetError(player, "Can't start the step timer");
    SysPostMessage(player.shell.window, WM_TIMER, STEP_TIMER, 0);
}

std::uint32_t RhythmSeed(unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 0x9E3779B9u;
    return state ? state : 1;
}

std::uint32_t RhythmNext(std::uint32_t* state) {  // xorshift32: the same on every platform
    std::uint32_t x = *state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return *state = x;
}

// A typed character lands within half the spread of its place on the grid
// of the set pace: its interval is the pace plus its distance from its place
// less the last one's.  The distances never add up, so any run of intervals
// has the pace as its mean within one spread, whatever the seed.
unsigned NextStepInterval(Player& player) {
    const unsigned pace = player.settings.stepInterval;
    if (!player.desk.rhythm.spread || !player.desk.rhythm.typed) return pace;
    const int half = static_cast<int>(pace * player.desk.rhythm.spread / 200);
    const int offset = half ? static_cast<int>(RhythmNext(&player.desk.rhythm.state) % (2u * half + 1)) - half : 0;
    const int interval = static_cast<int>(pace) + offset - player.desk.rhythm.offset;
    player.desk.rhythm.offset = offset;
    return interval > 0 ? static_cast<unsigned>(interval) : 0;
}

void SetError(Player& player, const char* format, ...) {
    // A message too long for shell.errorText is cut; nothing is written beyond it.
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(player.shell.errorText, sizeof player.shell.errorText, format, args);
    va_end(args);
    // A UTF-8 character cut at the end is left out whole.
    if (length >= static_cast<int>(sizeof player.shell.errorText) && (player.reader.encoding == ENCODING_UTF8 || !player.reader.open)) {
        std::size_t end = sizeof player.shell.errorText - 1;
        std::size_t start = end;
        while (start > 0 && (static_cast<unsigned char>(player.shell.errorText[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0 && static_cast<unsigned char>(player.shell.errorText[start - 1]) >= 0xC0) {
            const unsigned char lead = static_cast<unsigned char>(player.shell.errorText[start - 1]);
            const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (end - (start - 1) < need) player.shell.errorText[start - 1] = '\0';
        }
    }
    player.shell.state = STATE_ERROR;
}

}  // namespace core
