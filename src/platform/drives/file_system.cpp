// The file operations of files.h, called through the installed table of the backend; a
// rename or delete that meets a held file tries again for a while.
#include <optional>

#include "platform/drives/files.h"
#include "platform/drives/native.h"
#include "platform/held_files.h"

namespace platform {

namespace native {

namespace {
const FileSystem* installed = nullptr;  // null: the backend's own
}  // namespace

const FileSystem& base_file_system() {
  static const FileSystem table{
      base::open_file,        base::read_at,       base::write_at,     base::file_size,
      base::close_file,       base::flush_file,    base::find_entries, base::current_directory,
      base::change_directory, base::create_folder, base::delete_file,  base::rename_file,
      base::flush_folder,     base::file_exists,   base::free_bytes};
  return table;
}

const FileSystem& file_system() { return installed ? *installed : base_file_system(); }

void install_file_system(const FileSystem& table) { installed = &table; }

int admission(FileOp op, std::string_view full_path) {
  const auto admit = file_system().admit;
  return admit ? admit(op, full_path) : 0;
}

namespace {
// The attributes of the entry of that name, hidden and system ones included.
std::optional<std::uint32_t> entry_attributes(std::string_view path) {
  std::vector<DirEntry> found;
  if (path.empty() || file_system().find_entries(path, attr::kAnyFile, found) != 0 ||
      found.size() != 1) {
    return std::nullopt;
  }
  return found[0].attributes;
}
}  // namespace

bool held_may_clear(int code, std::string_view path, std::string_view source) {
  if (!held_file_code(code)) return false;
  if (code != code::kAccessDenied) return true;
  std::optional<std::uint32_t> in_the_way = entry_attributes(path);
  if (!in_the_way) in_the_way = entry_attributes(source);
  return in_the_way && (*in_the_way & (attr::kDirectory | attr::kReadOnly)) == 0;
}

}  // namespace native

namespace {
// Runs an operation of the installed table (true, or false with its code pending) until it
// succeeds or fails in a way that no waiting mends; a code pending before stays pending
// after a success, as after any successful operation.
template <typename Operation>
bool retried(Operation operation, std::string_view path, std::string_view source = {}) {
  const int earlier = io_result();
  HeldFileRetry retry;
  for (;;) {
    if (operation()) {
      io_fail(earlier);
      return true;
    }
    const int c = io_result();
    if (!retry.again(native::held_may_clear(c, path, source))) {
      io_fail(earlier);
      io_fail(c);
      return false;
    }
  }
}
}  // namespace

int find_entries(std::string_view pattern, std::uint32_t attributes, std::vector<DirEntry>& found) {
  return native::file_system().find_entries(pattern, attributes, found);
}

std::string current_directory() { return native::file_system().current_directory(); }

bool change_directory(std::string_view path) {
  return native::file_system().change_directory(path);
}

bool create_folder(std::string_view path) { return native::file_system().create_folder(path); }

bool delete_file(std::string_view path) {
  return retried([&] { return native::file_system().delete_file(path); }, path);
}

bool rename_file(std::string_view from, std::string_view to) {
  return retried([&] { return native::file_system().rename_file(from, to); }, to, from);
}

bool flush_folder(std::string_view path) { return native::file_system().flush_folder(path); }

bool file_exists(std::string_view path) { return native::file_system().file_exists(path); }

std::int64_t free_bytes(char drive) { return native::file_system().free_bytes(drive); }

}  // namespace platform
