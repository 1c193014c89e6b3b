// On Linux the process services are the virtual process of process_virtual.h: the tests
// and the tools never need a real speaker or a system-wide mutex. Ending the process is
// real, unless a test has asked to see the end instead.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process_virtual.h"

namespace platform {

namespace {
struct State {
  virtual_process::Recorder recorder;
  std::vector<std::string> held_elsewhere;
  std::vector<std::string> held_wait_only;  // of those, the ones this process may only wait on
  std::uint32_t ticks = 0;
  std::uint32_t step = 1;
  std::uint64_t micros = 0;          // the finer clock
  std::uint64_t micros_step = 1000;  // its move per read of the tick count
  int platform = kPlatformNt;
  std::array<std::uint8_t, 0x100> ports{};
};

State& state() {
  static State s;
  return s;
}
}  // namespace

int create_named_mutex(std::string_view name) {
  State& s = state();
  for (const auto& n : s.held_wait_only) {
    if (n == name) return code::kAccessDenied;
  }
  for (const auto& n : s.held_elsewhere) {
    if (n == name) return code::kAlreadyExists;
  }
  for (const auto& n : s.recorder.mutexes) {
    if (n == name) return code::kAlreadyExists;
  }
  s.recorder.mutexes.emplace_back(name);
  return 0;
}

void set_quiet_drive_errors() { state().recorder.quiet_drive_errors = true; }

std::uint32_t tick_count() {
  State& s = state();
  const std::uint32_t now = s.ticks;
  s.ticks += s.step;
  s.micros += s.micros_step;
  return now;
}

std::uint64_t precise_clock_us() { return state().micros; }

// Virtual time: a pause moves the clock on at once, so that a test waits for nothing.
void pause_ms(std::uint32_t ms) {
  State& s = state();
  s.ticks += ms;
  s.micros += std::uint64_t{ms} * 1000;
}

void debug_note(std::string_view text) { state().recorder.debug_notes.emplace_back(text); }

void beep(std::uint32_t frequency, std::uint32_t duration_ms) {
  State& s = state();
  s.recorder.beeps.push_back({frequency, duration_ms});
  s.ticks += duration_ms;
  s.micros += std::uint64_t{duration_ms} * 1000;
}

int platform_id() { return state().platform; }

void port_write(std::uint16_t port, std::uint8_t value) {
  State& s = state();
  s.recorder.port_writes.push_back({port, value});
  s.ports[port & 0xFF] = value;
}

std::uint8_t port_read(std::uint16_t port) { return state().ports[port & 0xFF]; }

namespace {
// Kept apart from State: a test that forgets what was recorded still sees the end.
bool ends_observed = false;
}  // namespace

void end_process(int exit_code) {
  if (ends_observed) virtual_process::observe_process_end(exit_code);
  std::fflush(nullptr);
  std::_Exit(exit_code);
}

namespace virtual_process {

void reset() {
  state() = State{};
  ends_observed = true;
}
void observe_process_end(int exit_code) { throw ProcessEnded{exit_code}; }
Recorder& recorder() { return state().recorder; }
void set_ticks(std::uint32_t now) { state().ticks = now; }
void set_tick_step(std::uint32_t step_ms) {
  state().step = step_ms;
  state().micros_step = std::uint64_t{step_ms} * 1000;
}
void set_precise_step_us(std::uint64_t step_us) { state().micros_step = step_us; }
std::uint32_t ticks() { return state().ticks; }
void set_platform_id(int id) { state().platform = id; }
void hold_mutex_elsewhere(std::string name, bool wait_only) {
  if (wait_only) state().held_wait_only.push_back(name);
  state().held_elsewhere.push_back(std::move(name));
}
void set_port_value(std::uint16_t port, std::uint8_t value) { state().ports[port & 0xFF] = value; }

}  // namespace virtual_process

}  // namespace platform
