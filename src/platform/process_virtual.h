// The virtual process that the process services are on Linux, where the headless toolkit,
// the tests and the simulated setup run: mutex names live in a table, the tick count is
// virtual (and the finer clock with it; a pause only moves them on), beeps, port writes
// and debug notes are recorded, and once reset has run, ending the process throws
// ProcessEnded instead of dying.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::virtual_process {

struct ProcessEnded {
  int exit_code;
};

struct Beep {
  std::uint32_t frequency;
  std::uint32_t duration_ms;
  bool operator==(const Beep&) const = default;
};

struct PortWrite {
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const PortWrite&) const = default;
};

struct Recorder {
  std::vector<std::string> mutexes;  // names created, in order
  std::vector<Beep> beeps;
  std::vector<PortWrite> port_writes;
  bool quiet_drive_errors = false;
  std::vector<std::string> debug_notes;  // lines for a debugger, in order
};

// Forgets everything recorded; tick count 0, step 1 ms, platform NT, all ports 0. From
// the first reset on, for the rest of the process, ending it throws ProcessEnded.
void reset();
// What end_process does in a test: throws ProcessEnded, so the test sees the exit code.
[[noreturn]] void observe_process_end(int exit_code);
Recorder& recorder();

// Each read of the tick count moves virtual time on by `step_ms` (so busy waits end);
// a beep moves it on by its duration.
void set_ticks(std::uint32_t now);
void set_tick_step(std::uint32_t step_ms);
// The finer clock moves on with the tick count, by the same step unless this sets another
// (a tick count that runs ahead of it).
void set_precise_step_us(std::uint64_t step_us);
std::uint32_t ticks();

void set_platform_id(int id);
// A mutex name that "another process" holds. `wait_only`: with rights that let this process
// only wait on it, as an application started as administrator holds it; creating the
// mutex then fails with 5 (access denied), as on Windows.
void hold_mutex_elsewhere(std::string name, bool wait_only = false);
// The value the speaker control port reads back (written values are kept, as in hardware).
void set_port_value(std::uint16_t port, std::uint8_t value);

}  // namespace platform::virtual_process
