// The part of the host files that the standard library serves alike on every system.
#include "platform/host/host_files.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include "platform/held_files.h"
#include "platform/host/host_files_backend.h"
#include "platform/host/host_native.h"
#include "text/cp1252.h"

namespace platform::host {

namespace fs = std::filesystem;
namespace host = platform::host;

HostError host_error(const fs::path& path, std::error_code code) { return {path, code.message()}; }

std::string message(const HostError& error) { return utf8_of(error.path) + ": " + error.cause; }

fs::path path_from_utf8(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace native {

namespace {
const HostFileSystem* installed = nullptr;  // null: the backend's own
}  // namespace

const HostFileSystem& base_host_files() {
  static const HostFileSystem table{base::open_for_reading,  base::open_for_writing,
                                    base::read,              base::write,
                                    base::close,             base::force_to_disk,
                                    base::force_folder_to_disk, base::rename,
                                    base::remove,            base::remove_all,
                                    base::create_folders,    base::create_new_folder,
                                    base::list_folder,       base::status_of};
  return table;
}

const HostFileSystem& host_files() { return installed ? *installed : base_host_files(); }

void install_host_files(const HostFileSystem& table) { installed = &table; }

// The operations the standard library serves alike on every system.

bool base::read(std::FILE* file, std::span<std::uint8_t> bytes, std::size_t& count) {
  errno = 0;
  count = std::fread(bytes.data(), 1, bytes.size(), file);
  if (!std::ferror(file)) return true;
  if (errno == 0) errno = EIO;
  return false;
}

bool base::close(std::FILE* file) { return std::fclose(file) == 0; }

HostResult base::remove(const fs::path& path) {
  std::error_code error;
  HeldFileRetry retry;
  do {
    fs::remove(path, error);
  } while (error && retry.again(backend::may_be_held(error, path, false)));
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult base::remove_all(const fs::path& path) {
  std::error_code error;
  HeldFileRetry retry;
  do {
    fs::remove_all(path, error);
  } while (error && retry.again(backend::may_be_held(error, path, true)));
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult base::create_folders(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult base::create_new_folder(const fs::path& path, bool& made) {
  std::error_code error;
  made = fs::create_directory(path, error);
  // A file or link of that name is there: the name is taken as well.
  if (error && error != std::errc::file_exists) return host_error(path, error);
  return std::nullopt;
}

HostResult base::list_folder(const fs::path& dir, std::vector<fs::directory_entry>& entries) {
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return host_error(dir, error);
  return std::nullopt;
}

Status base::status_of(const fs::path& path, Links links) {
  std::error_code error;
  const fs::file_status found =
      links == Links::follow ? fs::status(path, error) : fs::symlink_status(path, error);
  Status status;
  if (!fs::exists(found)) return status;
  if (fs::is_regular_file(found)) {
    status.kind = Kind::file;
    status.size = fs::file_size(path, error);
    if (error) status.size = 0;
  } else {
    status.kind = fs::is_directory(found) ? Kind::folder : Kind::other;
  }
  status.time = fs::last_write_time(path, error);
  return status;
}

}  // namespace native

namespace {
const native::HostFileSystem& table() { return native::host_files(); }
}  // namespace

std::optional<std::string> read_whole_file(const fs::path& path) {
  // Regular files only (also behind a link): a folder opens like a file on some systems
  // and reads as empty, and a device or a pipe may never end or never answer.
  const Status found = status_of(path);
  if (found.kind != Kind::file || found.size >= std::numeric_limits<std::size_t>::max()) {
    return std::nullopt;
  }
  // One byte more than the length: a file that gives it is not the file of that length.
  std::optional<std::string> bytes = read_file_up_to(path, found.size + 1);
  if (bytes && bytes->size() != found.size) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_file_up_to(const fs::path& path, std::size_t count) {
  const Status found = status_of(path);
  if (found.kind != Kind::file) return std::nullopt;
  InputFile in;
  if (in.open(path)) return std::nullopt;
  std::string bytes;
  std::vector<std::uint8_t> piece(std::min(count, kBufferSize));
  while (bytes.size() < count) {
    std::size_t got = 0;
    if (in.read(std::span(piece).first(std::min(piece.size(), count - bytes.size())), got)) {
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(reinterpret_cast<const char*>(piece.data()), got);
  }
  // A file that ends before its length was cut while it was read, or could not be read to
  // its end: its bytes are not the file's.
  if (bytes.size() < std::min<std::uint64_t>(count, found.size)) return std::nullopt;
  return bytes;
}

std::string read_file_start(const fs::path& path, std::size_t count) {
  return read_file_up_to(path, count).value_or(std::string());
}

std::string unreadable_file(const fs::path& path) {
  const Kind kind = status_of(path).kind;
  if (kind == Kind::missing) return "no such file";
  if (kind == Kind::folder) return "a folder, not a file";
  if (kind != Kind::file) return "not a plain file";
  InputFile in;
  if (const HostResult error = in.open(path)) return error->cause;
  return "cannot be read to its end";
}

std::string unreadable_folder(const fs::path& path) {
  const Kind kind = status_of(path).kind;
  if (kind == Kind::missing) return "no such folder";
  if (kind != Kind::folder) return "not a folder";
  std::vector<fs::directory_entry> entries;
  const HostResult error = list_folder(path, entries);
  return error ? error->cause : "cannot be listed";
}

HostResult write_file_replacing(const fs::path& path, std::string_view bytes, Forced forced) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    OutputFile out;
    HostResult error = out.create(temporary);
    if (!error) error = out.write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                            bytes.size()));
    if (!error) error = out.finish();
    if (error) {
      host::remove(temporary);
      if (error->cause.empty()) error->cause = "cannot be written";
      return error;
    }
  }
  HostResult error = forced == Forced::yes ? force_to_disk(temporary) : std::nullopt;
  if (!error) error = host::rename(temporary, path);
  if (error) {
    host::remove(temporary);
    return error;
  }
  // The file has its name by now; a folder that cannot be forced (some file systems
  // refuse it) is left to the system to write.
  if (forced == Forced::yes) force_folder_to_disk(path.parent_path());
  return std::nullopt;
}

OutputFile::~OutputFile() {
  if (file_) table().close(file_);
}

HostResult OutputFile::create(const fs::path& path) {
  if (file_) table().close(file_);
  path_ = path;
  file_ = table().open_for_writing(path);
  if (!file_) return fail();
  // Unbuffered: this object buffers, so that every write that reaches the system goes
  // through the table.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  unstarted_ = 0;
  return std::nullopt;
}

namespace {
// A file that is to be forced to the disk has its bytes sent on their way after every this
// many, so that the disk writes while the next ones are made and the force waits for the
// last few only, instead of for the whole file.
constexpr std::uint64_t kWriteBehind = 8 * 1024 * 1024;
}  // namespace

bool OutputFile::write_through(std::span<const std::span<const std::uint8_t>> pieces) {
  std::vector<std::span<const std::uint8_t>> all;
  if (!buffer_.empty()) all.push_back(buffer_);
  all.insert(all.end(), pieces.begin(), pieces.end());
  const bool written = all.empty() || table().write(file_, all);
  buffer_.clear();
  return written;
}

HostResult OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (!file_) return HostError{path_, {}};
  if (tap_) tap_(bytes);
  if (buffer_.size() + bytes.size() <= kBufferSize) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  } else if (!write_through(std::span(&bytes, 1))) {
    return fail();
  }
  unstarted_ += bytes.size();
  if (sync_ == Sync::later && unstarted_ >= kWriteBehind) {
    if (!write_through({})) return fail();
    start_writeback();
  }
  return std::nullopt;
}

HostResult OutputFile::write_pieces(std::span<const std::span<const std::uint8_t>> pieces) {
  if (!file_) return HostError{path_, {}};
  if (tap_) {
    for (const std::span<const std::uint8_t> piece : pieces) tap_(piece);
  }
  if (!write_through(pieces)) return fail();
  for (const std::span<const std::uint8_t> piece : pieces) unstarted_ += piece.size();
  if (sync_ == Sync::later && unstarted_ >= kWriteBehind) start_writeback();
  return std::nullopt;
}

HostResult OutputFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (!file_) return HostError{path_, {}};
  if (!write_through({})) return fail();
  // The stream is unbuffered: a seek moves the file's own position, where the table's
  // next write goes.
  const std::span<const std::uint8_t> piece[] = {bytes};
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max()) ||
      std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0 || !table().write(file_, std::span(piece)) ||
      std::fseek(file_, 0, SEEK_END) != 0) {
    return fail();
  }
  return std::nullopt;
}

HostResult OutputFile::finish() {
  if (!file_) return HostError{path_, {}};
  HostResult error;
  if (!write_through({})) error = fail();
  if (!error && sync_ == Sync::later) start_writeback();
  const bool closed = table().close(file_);
  file_ = nullptr;
  if (!error && !closed) error = fail();
  return error;
}

HostError OutputFile::fail() const { return {path_, std::generic_category().message(errno)}; }

InputFile::~InputFile() {
  if (file_) table().close(file_);
}

HostResult InputFile::open(const fs::path& path) {
  if (file_) table().close(file_);
  path_ = path;
  errno = 0;
  file_ = table().open_for_reading(path);
  if (!file_) {
    return HostError{path, errno != 0 ? std::generic_category().message(errno) : "cannot be opened"};
  }
  // Unbuffered: every read goes from the system straight into the caller's memory.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return std::nullopt;
}

HostResult InputFile::read(std::span<std::uint8_t> bytes, std::size_t& count) {
  count = 0;
  if (!file_) return HostError{path_, {}};
  if (!table().read(file_, bytes, count)) {
    return HostError{path_, std::generic_category().message(errno)};
  }
  return std::nullopt;
}

HostResult force_to_disk(const fs::path& path) { return table().force_to_disk(path); }

HostResult force_folder_to_disk(const fs::path& dir) { return table().force_folder_to_disk(dir); }

HostResult rename(const fs::path& from, const fs::path& to) { return table().rename(from, to); }

Status status_of(const fs::path& path, Links links) { return table().status_of(path, links); }

bool present(const fs::path& path) { return status_of(path, Links::own).kind != Kind::missing; }

HostResult remove(const fs::path& path) { return table().remove(path); }

HostResult remove_all(const fs::path& path) { return table().remove_all(path); }

HostResult create_folders(const fs::path& path) { return table().create_folders(path); }

HostResult create_new_folder(const fs::path& path, bool& made) {
  return table().create_new_folder(path, made);
}

HostResult temp_folder(fs::path& folder) {
  std::error_code error;
  folder = fs::temp_directory_path(error);
  if (error) return host_error(folder, error);
  return std::nullopt;
}

std::optional<std::uint64_t> free_bytes(const fs::path& path) {
  std::error_code error;
  const fs::space_info space = fs::space(path, error);
  if (error || space.available == static_cast<std::uintmax_t>(-1)) return std::nullopt;
  return space.available;
}

HostResult list_folder(const fs::path& dir, std::vector<fs::directory_entry>& entries) {
  return table().list_folder(dir, entries);
}

bool is_empty_folder(const fs::path& dir) {
  std::vector<fs::directory_entry> entries;
  return !list_folder(dir, entries) && entries.empty();
}

fs::path entry_for(const fs::path& dir, std::string_view name) {
  const fs::path exact = dir / path_from_utf8(cp1252::to_utf8(name));
  if (present(exact)) return exact;
  std::vector<fs::directory_entry> entries;
  if (list_folder(dir, entries)) return exact;
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    const std::optional<std::string> candidate =
        cp1252::from_utf8(utf8_of(entry.path().filename()));
    if (candidate && cp1252::equal_ignoring_case(*candidate, name)) return entry.path();
  }
  return exact;
}

}  // namespace platform::host
