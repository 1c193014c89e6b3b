#include "fault_drives.h"

#include <cstdlib>
#include <map>

#include "platform/codes.h"
#include "platform/drives/files_posix.h"
#include "platform/process_virtual.h"
#include "text/cp1252.h"

namespace fault_drives {

namespace native = platform::native;

namespace {

struct Fault {
  FileOp op;
  std::string part;  // upper case
  int nth;
  int code;  // 0 at a kill point
  bool kill = false;
  std::uint32_t held_ms = 0;  // how long it lasts once it has struck (a held file)
  int seen = 0;
  bool struck = false;
  std::uint32_t struck_at = 0;  // the virtual tick count then

  bool holds_file() const {
    return platform::held_file_code(code) &&
           (op == FileOp::create || op == FileOp::rename || op == FileOp::remove);
  }
  // Whether it fails this matching operation; the tick count is read without moving it.
  bool strikes() {
    const std::uint32_t now = platform::virtual_process::ticks();
    if (struck && holds_file() && now - struck_at < held_ms) return true;
    if (++seen != nth) return false;
    struck = true;
    struck_at = now;
    return true;
  }
};

struct State {
  std::vector<Fault> faults;
  int stop_at = 0;     // the operation at which the run stops; 0: none
  int operations = 0;  // operations since the stop was set
  bool recording = false;
  std::vector<Operation> recorded;
  std::map<native::Handle, std::string> open_files;  // host paths
  char read_only = 0;          // the drive that takes no write, as a CD; 0: none
  std::string read_only_host;  // its host folder, with a slash at the end
};

// Never destroyed, like the backend's state: files held in static objects close at exit.
State& st() {
  static State& state = *new State;
  return state;
}

std::string upper_text(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = cp1252::upper(c);
  return out;
}

// Whether the path (either name of a rename, "D:\OLD > D:\NEW") lies on the read-only drive.
bool on_read_only_drive(std::string_view full_path) {
  const char l = st().read_only;
  if (l == 0 || full_path.size() < 2) return false;
  const std::string drive = {l, ':'};
  return upper_text(full_path.substr(0, 2)) == drive ||
         upper_text(full_path).find("> " + drive) != std::string::npos;
}

int admit(FileOp op, std::string_view full_path) {
  State& s = st();
  if (s.recording) {
    s.recorded.push_back({op, std::string(full_path), static_cast<int>(s.recorded.size()) + 1});
  }
  if (s.stop_at > 0 && ++s.operations == s.stop_at) {
    s.stop_at = 0;
    throw Stopped{};
  }
  if ((op == FileOp::create_folder || op == FileOp::remove || op == FileOp::rename) &&
      on_read_only_drive(full_path)) {
    return platform::code::kAccessDenied;
  }
  const std::string path = upper_text(full_path);
  for (auto& f : s.faults) {
    if (f.op != op || path.find(f.part) == std::string::npos || !f.strikes()) continue;
    if (f.kill) std::_Exit(kKilledExit);
    return f.code;
  }
  return 0;
}

int open_file(std::string_view path, native::Access access, native::Disposition how,
              native::Handle& handle, std::string& full) {
  // The path as given may be relative to the drive's current folder: its host path says
  // where it lies.
  if ((access.write || how != native::Disposition::open_existing) && st().read_only != 0 &&
      (platform::posix::host_path(path) + "/").starts_with(st().read_only_host)) {
    return platform::code::kAccessDenied;
  }
  const int c = native::base_file_system().open_file(path, access, how, handle, full);
  if (c == 0) st().open_files[handle] = platform::posix::host_path(full);
  return c;
}

int close_file(native::Handle handle) {
  st().open_files.erase(handle);
  return native::base_file_system().close_file(handle);
}

const native::FileSystem& table() {
  static const native::FileSystem wrapped = [] {
    native::FileSystem t = native::base_file_system();
    t.open_file = open_file;
    t.close_file = close_file;
    t.admit = admit;
    return t;
  }();
  return wrapped;
}

}  // namespace

void reset() {
  platform::posix::reset();
  st() = State{};
  native::install_file_system(table());
}

void read_only_drive(char letter) {
  st().read_only = cp1252::upper(letter);
  st().read_only_host = platform::posix::host_path(std::string{letter, ':', '\\'}) + "/";
}

void inject_fault(FileOp op, std::string_view path_part, int nth, int code, std::uint32_t held_ms) {
  st().faults.push_back(Fault{op, upper_text(path_part), nth, code, false, held_ms});
}

void clear_faults() { st().faults.clear(); }

void kill_at(FileOp op, std::string_view path_part, int nth) {
  st().faults.push_back(Fault{op, upper_text(path_part), nth, 0, true});
}

void stop_at_operation(int nth) {
  st().stop_at = nth;
  st().operations = 0;
}

void record_operations(bool on) {
  st().recording = on;
  if (on) st().recorded.clear();
}

const std::vector<Operation>& recorded_operations() { return st().recorded; }

std::vector<std::string> open_host_files() {
  std::vector<std::string> hosts;
  for (const auto& [handle, host] : st().open_files) hosts.push_back(host);
  return hosts;
}

}  // namespace fault_drives
