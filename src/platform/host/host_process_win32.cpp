// Other programs on Windows: CreateProcessW with a command line quoted so that the
// program's C runtime splits it back into the very arguments given.
#include <windows.h>

#include <system_error>

#include "platform/host/host_process.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {

HostError last_error(const fs::path& path) {
  return {path, std::system_category().message(static_cast<int>(GetLastError()))};
}

// One argument as the C runtime's parser reads it back: in quotes, a quote escaped by a
// backslash, and backslashes doubled where a quote follows them.
void append_quoted(const std::wstring& arg, std::wstring& out) {
  out += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  out += L'"';
}

}  // namespace

std::optional<fs::path> own_program() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    if (length < name.size()) return fs::path(name.substr(0, length));
    name.resize(name.size() * 2);
  }
}

std::optional<fs::path> find_program(std::string_view name) {
  const std::wstring wide = path_from_utf8(name).wstring();
  wchar_t found[MAX_PATH];
  if (SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH, found, nullptr) == 0) {
    return std::nullopt;
  }
  return fs::path(found);
}

ChildProgram::~ChildProgram() {
  if (id_ != 0) CloseHandle(reinterpret_cast<HANDLE>(id_));
}

HostResult ChildProgram::start(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& folder) {
  program_ = program;
  std::wstring command;
  append_quoted(program.wstring(), command);
  for (const std::string& arg : args) {
    command += L' ';
    append_quoted(path_from_utf8(arg).wstring(), command);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return last_error(program);
  }
  CloseHandle(process.hThread);
  id_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  return std::nullopt;
}

HostResult ChildProgram::wait(std::uint32_t ms, bool& ended, int& exit_code) {
  const HANDLE process = reinterpret_cast<HANDLE>(id_);
  const DWORD waited = WaitForSingleObject(process, ms == kForever ? INFINITE : ms);
  ended = waited == WAIT_OBJECT_0;
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 1;
  if (!ended || !GetExitCodeProcess(process, &code)) return last_error(program_);
  exit_code = static_cast<int>(code);
  return std::nullopt;
}

}  // namespace platform::host
