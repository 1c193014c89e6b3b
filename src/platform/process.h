// Process and system services: named mutexes, the error mode, the tick count and a finer
// clock, a pause, notes for a debugger, the system beep, the platform identifier, the PC speaker
// ports and ending the process.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/codes.h"

namespace platform {

inline constexpr int kPlatformNt = 2;

// Creates (or opens) the named mutex and keeps it for the life of the process. Returns 0
// when it is new, 183 when another process (or an earlier call) holds the name, or the
// system's error code: 5 when another process holds it with rights that keep this one
// from opening it.
int create_named_mutex(std::string_view name);

// From now on a drive without medium fails quietly instead of asking the user.
void set_quiet_drive_errors();

// Milliseconds since the system started, a 32-bit count that wraps around.
std::uint32_t tick_count();

// Microseconds on a monotonic clock much finer than the tick count (which may move in
// steps of several milliseconds), for deadlines that must be met to the millisecond.
std::uint64_t precise_clock_us();

// Waits `ms` milliseconds, handling nothing meanwhile (no window message either).
void pause_ms(std::uint32_t ms);

// Hands a line to a debugger or to the system's trace of debug output, where one listens;
// costs a few tens of microseconds when nobody does.
void debug_note(std::string_view text);

// The system beep; returns after the tone.
void beep(std::uint32_t frequency, std::uint32_t duration_ms);

// The platform identifier of the system version query (2 = the NT family).
int platform_id();

// Byte I/O to the PC speaker's ports. Only the non-NT path of the tones uses them; on the
// NT family a program has no access to ports, and these do nothing and read 0.
void port_write(std::uint16_t port, std::uint8_t value);
std::uint8_t port_read(std::uint16_t port);

// Ends the process at once with an exit code.
[[noreturn]] void end_process(int exit_code);

}  // namespace platform
