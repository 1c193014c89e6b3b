// The file operations of files.h, called through the installed table of the backend.
#include "platform/drives/files.h"
#include "platform/drives/native.h"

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

}  // namespace native

int find_entries(std::string_view pattern, std::uint32_t attributes, std::vector<DirEntry>& found) {
  return native::file_system().find_entries(pattern, attributes, found);
}

std::string current_directory() { return native::file_system().current_directory(); }

bool change_directory(std::string_view path) {
  return native::file_system().change_directory(path);
}

bool create_folder(std::string_view path) { return native::file_system().create_folder(path); }

bool delete_file(std::string_view path) { return native::file_system().delete_file(path); }

bool rename_file(std::string_view from, std::string_view to) {
  return native::file_system().rename_file(from, to);
}

bool flush_folder(std::string_view path) { return native::file_system().flush_folder(path); }

bool file_exists(std::string_view path) { return native::file_system().file_exists(path); }

std::int64_t free_bytes(char drive) { return native::file_system().free_bytes(drive); }

}  // namespace platform
