/*
 * Puts a gate in front of the backend's host file operations. Each wrapper that changes, reads or
 * lists files first asks admit, which records the operation, counts it towards a planned stop and
 * looks for a matching fault. A nonzero errno comes back to the caller as a failure in the form of
 * that call: errno with null or false for streams, a HostError for paths. The open wrappers note
 * each stream's path, because read, write and close receive the stream alone. All of this works on
 * one state for the whole process, which install resets apart from the streams still open and the
 * last recording.
 */
#include "fault_host_files.h"

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/host/host_native.h"

namespace fault_host_files {

namespace host = platform::host;
namespace native = platform::host::native;
namespace fs = std::filesystem;

namespace {

struct Fault {
  Op op;
  std::string part;
  int nth;
  int error;
  // Counts matching operations and goes on past nth, so a fault strikes once: with nth 2 the
  // second match fails, and the third runs again.
  int seen = 0;
};

struct State {
  std::vector<Fault> faults;
  int stop_at = 0;     // the operation at which the run stops; 0: none
  int operations = 0;  // since the stop was set
  // Stays set after the stop, so later operations fail too, until stop_at_operation or clear
  // resets it.
  bool stopped = false;
  bool recording = false;
  bool durable = true;  // whether a force waits for the disk
  std::vector<Operation> recorded;
  std::map<std::FILE*, std::string> open_files;
};

// The state is allocated once and never destroyed, so a file closed by a static object's
// destructor at exit still finds it.
State& st() {
  static State& state = *new State;
  return state;
}

std::string name_of(const fs::path& path) { return host::utf8_of(path); }

// 0 when the operation runs, else the errno it fails with.
int admit(Op op, const std::string& path) {
  State& s = st();
  // Recorded before any refusal, so operations that fail are in the recording too.
  if (s.recording) s.recorded.push_back({op, path});
  // After stop_at_operation(3) two operations run; the third makes the count 3, sets stopped and
  // gets EIO, as does each one after it.
  if (s.stop_at > 0 && ++s.operations >= s.stop_at) s.stopped = true;
  if (s.stopped) return EIO;
  for (Fault& f : s.faults) {
    if (f.op != op || path.find(f.part) == std::string::npos) continue;
    // The return ends the loop, so faults further down the list do not count this operation. Two
    // faults with nth 1 on the same path therefore fail the first and the second operation, one
    // each.
    if (++f.seen == f.nth) return f.error;
  }
  return 0;
}

host::HostResult refused(const fs::path& path, int error) {
  return host::HostError{path, std::generic_category().message(error)};
}

const native::HostFileSystem& base() { return native::base_host_files(); }

// A stream that was not opened through this table has an empty path, which matches only faults
// with an empty part.
std::string path_of(std::FILE* file) {
  const auto it = st().open_files.find(file);
  return it == st().open_files.end() ? std::string() : it->second;
}

std::FILE* open_read(const fs::path& path) {
  if (const int error = admit(Op::open_read, name_of(path))) {
    errno = error;
    return nullptr;
  }
  std::FILE* file = base().open_for_reading(path);
  if (file) st().open_files[file] = name_of(path);
  return file;
}

std::FILE* open_write(const fs::path& path) {
  if (const int error = admit(Op::open_write, name_of(path))) {
    errno = error;
    return nullptr;
  }
  std::FILE* file = base().open_for_writing(path);
  if (file) st().open_files[file] = name_of(path);
  return file;
}

bool read(std::FILE* file, std::span<std::uint8_t> bytes, std::size_t& count) {
  count = 0;
  if (const int error = admit(Op::read, path_of(file))) {
    errno = error;
    return false;
  }
  const bool read = base().read(file, bytes, count);
  // The last entry is the one admit has just added for this read; a refused read returns earlier
  // and keeps 0 bytes.
  if (st().recording) st().recorded.back().bytes = count;
  return read;
}

bool write(std::FILE* file, std::span<const std::span<const std::uint8_t>> pieces) {
  if (const int error = admit(Op::write, path_of(file))) {
    errno = error;
    return false;
  }
  return base().write(file, pieces);
}

bool close(std::FILE* file) {
  // The path is looked up before the entry is erased, since admit needs it for matching and
  // recording.
  const std::string path = path_of(file);
  st().open_files.erase(file);
  // The stream goes whatever happens (its bytes were handed to the system already): the
  // process would hold it no longer either.
  const int error = admit(Op::close, path);
  const bool closed = base().close(file);
  // Set after the backend's close, which could otherwise overwrite the injected code.
  if (error) errno = error;
  return closed && error == 0;
}

host::HostResult force(const fs::path& path) {
  if (const int error = admit(Op::force, name_of(path))) return refused(path, error);
  // With durable off the force reports success without reaching the backend, but it has already
  // been counted and recorded and could have failed.
  return st().durable ? base().force_to_disk(path) : std::nullopt;
}

host::HostResult force_folder(const fs::path& path) {
  if (const int error = admit(Op::force_folder, name_of(path))) return refused(path, error);
  return st().durable ? base().force_folder_to_disk(path) : std::nullopt;
}

host::HostResult rename(const fs::path& from, const fs::path& to) {
  // Both names go into one string, so a rename counts as one operation and a fault can match
  // either name.
  if (const int error = admit(Op::rename, name_of(from) + " > " + name_of(to))) {
    return refused(from, error);
  }
  return base().rename(from, to);
}

host::HostResult remove(const fs::path& path) {
  if (const int error = admit(Op::remove, name_of(path))) return refused(path, error);
  return base().remove(path);
}

host::HostResult remove_all(const fs::path& path) {
  if (const int error = admit(Op::remove_all, name_of(path))) return refused(path, error);
  return base().remove_all(path);
}

host::HostResult create_folders(const fs::path& path) {
  if (const int error = admit(Op::create_folders, name_of(path))) return refused(path, error);
  return base().create_folders(path);
}

host::HostResult create_new_folder(const fs::path& path, bool& made) {
  // Cleared before the gate, so a refused call never leaves the caller's old value standing.
  made = false;
  if (const int error = admit(Op::create_new_folder, name_of(path))) return refused(path, error);
  return base().create_new_folder(path, made);
}

host::HostResult list_folder(const fs::path& dir, std::vector<fs::directory_entry>& entries) {
  if (const int error = admit(Op::list_folder, name_of(dir))) return refused(dir, error);
  return base().list_folder(dir, entries);
}

// The entries are positional and must keep the order of the table's members. status_of is the
// backend's own, so status queries are neither counted, recorded nor failed.
const native::HostFileSystem kTable{open_read,      open_write,
                                    read,           write,
                                    close,          force,
                                    force_folder,   rename,
                                    remove,         remove_all,
                                    create_folders, create_new_folder,
                                    list_folder,    native::base::status_of};

}  // namespace

void install() {
  clear();
  record_operations(false);
  forces_reach_the_disk(true);
  native::install_host_files(kTable);
}

// The state is left alone, so a recording can still be read afterwards.
void uninstall() { native::install_host_files(native::base_host_files()); }

void inject_fault(Op op, std::string_view path_part, int nth, int error) {
  st().faults.push_back({op, std::string(path_part), nth, error});
}

void stop_at_operation(int nth) {
  // Counting starts afresh here, while injected faults keep the matches they have already seen.
  st().stop_at = nth;
  st().operations = 0;
  st().stopped = false;
}

bool stopped() { return st().stopped; }

void clear() {
  st().faults.clear();
  stop_at_operation(0);
}

void record_operations(bool on) {
  // Ending a recording keeps its entries; starting one discards them.
  st().recording = on;
  if (on) st().recorded.clear();
}

const std::vector<Operation>& recorded_operations() { return st().recorded; }

void forces_reach_the_disk(bool on) { st().durable = on; }

}  // namespace fault_host_files
