// Other programs on Windows: CreateProcessW with a command line quoted so that the
// program's C runtime splits it back into the very arguments given.
#include <windows.h>

#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/host/host_process.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {

// Starts other programs on Windows and brings back their output and exit code. ChildProgram does
// it in steps: start launches the program and returns at once, wait polls or blocks for its end,
// and output reads what it wrote into a temporary file. run_program_captured does the whole run in
// one call, over pipes. Both build the command line through append_quoted, and both report a
// failed system call with the thread's last error, which must be read before another call can
// replace it.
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
    // The count before a quote is odd, so one backslash and a quote become three backslashes and a
    // quote; before any other character the run stays as it was, as in C:\dir.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  out += L'"';
}

// The program's command line: its path and each argument quoted.
std::wstring command_line(const fs::path& program, const std::vector<std::string>& args) {
  std::wstring command;
  append_quoted(program.wstring(), command);
  for (const std::string& arg : args) {
    command += L' ';
    append_quoted(path_from_utf8(arg).wstring(), command);
  }
  return command;
}

// A handle closed when it goes.
struct Handle {
  HANDLE h = nullptr;
  ~Handle() { close(); }
  void close() {
    if (h != nullptr) CloseHandle(h);
    // Null marks the handle as closed, so the destructor after an early close() does nothing.
    h = nullptr;
  }
};

}  // namespace

std::optional<fs::path> own_program() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return std::nullopt;
    // A name that does not fit is cut and the buffer's full size returned, so only a smaller
    // length is a whole name; otherwise the buffer doubles, 260 to 520 and on.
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

HostSystem host_system() { return HostSystem::windows; }

std::string not_installed(std::string_view name, std::string_view) {
  return std::string(name) + ".exe is not installed: put it into a folder that PATH names";
}

ChildProgram::~ChildProgram() {
  // Closing the handle does not end the program, which may outlive this object.
  if (id_ != 0) CloseHandle(reinterpret_cast<HANDLE>(id_));
  if (output_ != -1) CloseHandle(reinterpret_cast<HANDLE>(output_));
}

HostResult ChildProgram::keep_output() {
  fs::path temp;
  if (HostResult error = temp_folder(temp)) return error;
  wchar_t name[MAX_PATH];
  // With 0 as its number the call also creates the file, to reserve the name. That is why the file
  // is opened with CREATE_ALWAYS below and deleted by hand if that fails.
  if (GetTempFileNameW(temp.c_str(), L"wxo", 0, name) == 0) return last_error(temp);
  // Inherited by the program as its standard output and error; gone when closed.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE file = CreateFileW(
      name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    HostError error = last_error(name);
    DeleteFileW(name);
    return error;
  }
  output_ = reinterpret_cast<std::intptr_t>(file);
  return std::nullopt;
}

std::string ChildProgram::output() const {
  std::string text;
  if (output_ == -1) return text;
  const HANDLE file = reinterpret_cast<HANDLE>(output_);
  // The program's inherited handle shares this file position, so its writes have left it at the
  // end. Read only after the program has ended: moving the position earlier would make its next
  // write land elsewhere.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char piece[4096];
  for (DWORD got = 0; ReadFile(file, piece, sizeof piece, &got, nullptr) && got > 0;) {
    text.append(piece, got);
  }
  return text;
}

HostResult ChildProgram::start(const fs::path& program, const std::vector<std::string>& args,
                               const fs::path& folder, Output output) {
  program_ = program;
  if (output == Output::kept) {
    if (HostResult error = keep_output()) return error;
  }
  std::wstring command = command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  const bool kept = output_ != -1;
  if (kept) {
    // The flag replaces all three standard handles, so the input must be passed on explicitly.
    // Output and error share one file and mix in the order written.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = reinterpret_cast<HANDLE>(output_);
    startup.hStdError = reinterpret_cast<HANDLE>(output_);
  }
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the modifiable buffer. An empty folder
  // means this program's current one.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, kept ? TRUE : FALSE, 0,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return last_error(program);
  }
  CloseHandle(process.hThread);
  id_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  return std::nullopt;
}

HostResult run_program_captured(const fs::path& program, const std::vector<std::string>& args,
                                std::string_view input, std::string& output, int& exit_code) {
  if (input.size() > kMaxProgramInput) return HostError{program, "too much input"};
  // The program's ends of the pipes are inheritable, ours are not; the input lies in its
  // pipe before the program starts, so that writing it never waits for the program.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  Handle in_read, in_write, out_read, out_write;
  if (!CreatePipe(&in_read.h, &in_write.h, &inheritable, kMaxProgramInput) ||
      !CreatePipe(&out_read.h, &out_write.h, &inheritable, 0) ||
      !SetHandleInformation(in_write.h, HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(out_read.h, HANDLE_FLAG_INHERIT, 0)) {
    return last_error(program);
  }
  DWORD written = 0;
  if (!input.empty() &&
      (!WriteFile(in_write.h, input.data(), static_cast<DWORD>(input.size()), &written, nullptr) ||
       written != input.size())) {
    return last_error(program);
  }
  // With the last write end closed, the program meets the end of its input after these bytes
  // instead of waiting for more.
  in_write.close();
  // Of the handles that may be inherited, the program gets its pipes' alone.
  HANDLE inherited[] = {in_read.h, out_write.h};
  SIZE_T size = 0;
  // This call only asks for the size and is expected to fail, so its result is not checked.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::uintptr_t> list_words(size / sizeof(std::uintptr_t) + 1);
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_words.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return last_error(program);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = in_read.h;
  startup.StartupInfo.hStdOutput = out_write.h;
  startup.StartupInfo.hStdError = out_write.h;
  startup.lpAttributeList = list;
  std::wstring command = command_line(program, args);
  PROCESS_INFORMATION process{};
  const bool started = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                 inherited, sizeof(inherited), nullptr, nullptr) &&
                       CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr,
                                      nullptr, &startup.StartupInfo, &process);
  // Read before the list is deleted, which could change the last error; it means something only if
  // the start failed.
  const HostError failed = last_error(program);
  DeleteProcThreadAttributeList(list);
  if (!started) return failed;
  CloseHandle(process.hThread);
  Handle child;
  child.h = process.hProcess;
  in_read.close();
  // While this copy of the write end stays open, the read loop below would never see the end of
  // the output.
  out_write.close();
  output.clear();
  char buffer[4096];
  DWORD got = 0;
  // Output is drained before the wait: a program blocked on a full pipe would never end. ReadFile
  // fails once every write end is closed, which is the normal way out.
  while (ReadFile(out_read.h, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
    output.append(buffer, got);
  }
  DWORD code = 1;
  if (WaitForSingleObject(child.h, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(child.h, &code)) {
    return last_error(program);
  }
  // Codes above the range of int turn negative: 0xC0000005 becomes -1073741819.
  exit_code = static_cast<int>(code);
  return std::nullopt;
}

HostResult ChildProgram::wait(std::uint32_t ms, bool& ended, int& exit_code) {
  const HANDLE process = reinterpret_cast<HANDLE>(id_);
  const DWORD waited = WaitForSingleObject(process, ms == kForever ? INFINITE : ms);
  ended = waited == WAIT_OBJECT_0;
  // Running out of time is no error: ended is false, exit_code stays untouched, and the caller may
  // wait again.
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  DWORD code = 1;
  if (!ended || !GetExitCodeProcess(process, &code)) return last_error(program_);
  exit_code = static_cast<int>(code);
  return std::nullopt;
}

}  // namespace platform::host
