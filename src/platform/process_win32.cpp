#include <windows.h>

#include <string>

#include "platform/process.h"
#include "text/cp1252.h"

namespace platform {

int create_named_mutex(std::string_view name) {
  // Owned, and the handle kept open on purpose: the name stays taken until the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, cp1252::to_wide(name).c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) return static_cast<int>(error);
  return error == ERROR_ALREADY_EXISTS ? code::kAlreadyExists : 0;
}

// Replaces the whole error mode of the process: flags set earlier and not named here are lost.
void set_quiet_drive_errors() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

std::uint32_t tick_count() { return GetTickCount(); }

std::uint64_t precise_clock_us() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f.QuadPart;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // In two parts, so that the product cannot overflow after a long uptime.
  const std::int64_t seconds = now.QuadPart / frequency;
  const std::int64_t rest = now.QuadPart % frequency;
  return static_cast<std::uint64_t>(seconds * 1000000 + rest * 1000000 / frequency);
}

void pause_ms(std::uint32_t ms) { Sleep(ms); }

void debug_note(std::string_view text) { OutputDebugStringA(std::string(text).c_str()); }

void beep(std::uint32_t frequency, std::uint32_t duration_ms) { Beep(frequency, duration_ms); }

int platform_id() {
  OSVERSIONINFOW info{};
  // The query fails unless the structure states its own size.
  info.dwOSVersionInfoSize = sizeof(info);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExW(&info)) return kPlatformNt;
#pragma GCC diagnostic pop
  return static_cast<int>(info.dwPlatformId);
}

void port_write(std::uint16_t, std::uint8_t) {}
std::uint8_t port_read(std::uint16_t) { return 0; }

// Objects on the stack are not destroyed, so their destructors close nothing.
void end_process(int exit_code) { ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace platform
