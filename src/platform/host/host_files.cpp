// The part of the host files that the standard library serves alike on every system.
#include "platform/host/host_files.h"

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/held_files.h"
#include "platform/host/host_files_backend.h"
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

std::optional<std::string> read_whole_file(const fs::path& path) {
  // Regular files only (also behind a link): a folder opens like a file on some systems
  // and reads as empty, and a device or a pipe may never end or never answer.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in pieces: the stream turns a failed read into its bad state here, where a
  // character iterator would throw out of the C++ library instead.
  std::string bytes;
  std::vector<char> piece(kBufferSize);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    bytes.append(piece.data(), static_cast<std::size_t>(in.gcount()));
  }
  // A file that ends early was cut while it was read (or could not be read to its end):
  // its bytes are not the file's.
  if (in.bad() || bytes.size() != size) return std::nullopt;
  return bytes;
}

std::string read_file_start(const fs::path& path, std::size_t count) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(in.bad() ? 0 : static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::string unreadable_file(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return "no such file";
  if (fs::is_directory(status)) return "a folder, not a file";
  if (!fs::is_regular_file(status)) return "not a plain file";
  errno = 0;
  if (!std::ifstream(path, std::ios::binary)) {
    return errno != 0 ? std::generic_category().message(errno) : "cannot be opened";
  }
  return "cannot be read to its end";
}

std::string unreadable_folder(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (!fs::exists(status)) return "no such folder";
  if (!fs::is_directory(status)) return "not a folder";
  fs::directory_iterator(path, error);
  return error ? error.message() : "cannot be listed";
}

HostResult write_file_replacing(const fs::path& path, std::string_view bytes, Forced forced) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    errno = 0;
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      const int cause = errno;  // what the failed open, write or close left
      host::remove(temporary);
      return HostError{temporary,
                       cause != 0 ? std::generic_category().message(cause) : "cannot be written"};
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
  if (file_) std::fclose(file_);
}

HostResult OutputFile::create(const fs::path& path) {
  if (file_) std::fclose(file_);
  path_ = path;
  file_ = open_for_writing(path);
  if (!file_) return fail();
  if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
  unstarted_ = 0;
  std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
  return std::nullopt;
}

namespace {
// A file that is to be forced to the disk has its bytes sent on their way after every this
// many, so that the disk writes while the next ones are made and the force waits for the
// last few only, instead of for the whole file.
constexpr std::uint64_t kWriteBehind = 8 * 1024 * 1024;
}  // namespace

HostResult OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (!file_) return HostError{path_, {}};
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail();
  unstarted_ += bytes.size();
  if (sync_ == Sync::later && unstarted_ >= kWriteBehind) start_writeback();
  return std::nullopt;
}

HostResult OutputFile::write_pieces(std::span<const std::span<const std::uint8_t>> pieces) {
  if (!file_) return HostError{path_, {}};
  if (std::fflush(file_) != 0 || !write_unbuffered(file_, pieces)) return fail();
  for (const std::span<const std::uint8_t> piece : pieces) unstarted_ += piece.size();
  if (sync_ == Sync::later && unstarted_ >= kWriteBehind) start_writeback();
  return std::nullopt;
}

HostResult OutputFile::finish() {
  if (!file_) return HostError{path_, {}};
  HostResult error;
  if (std::fflush(file_) != 0) error = fail();
  if (!error && sync_ == Sync::later) start_writeback();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!error && !closed) error = fail();
  return error;
}

HostError OutputFile::fail() const { return {path_, std::generic_category().message(errno)}; }

InputFile::~InputFile() {
  if (file_) std::fclose(file_);
}

HostResult InputFile::open(const fs::path& path) {
  if (file_) std::fclose(file_);
  path_ = path;
  file_ = open_for_reading(path);
  if (!file_) return HostError{path, std::generic_category().message(errno)};
  // Unbuffered: every read goes from the system straight into the caller's memory.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  return std::nullopt;
}

HostResult InputFile::read(std::span<std::uint8_t> bytes, std::size_t& count) {
  count = 0;
  if (!file_) return HostError{path_, {}};
  errno = 0;
  count = std::fread(bytes.data(), 1, bytes.size(), file_);
  if (std::ferror(file_)) {
    return HostError{path_, errno != 0 ? std::generic_category().message(errno) : "cannot read"};
  }
  return std::nullopt;
}

bool present(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

HostResult remove(const fs::path& path) {
  std::error_code error;
  HeldFileRetry retry;
  do {
    fs::remove(path, error);
  } while (error && retry.again(backend::may_be_held(error, path, false)));
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult remove_all(const fs::path& path) {
  std::error_code error;
  HeldFileRetry retry;
  do {
    fs::remove_all(path, error);
  } while (error && retry.again(backend::may_be_held(error, path, true)));
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult create_folders(const fs::path& path) {
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult create_new_folder(const fs::path& path, bool& made) {
  std::error_code error;
  made = fs::create_directory(path, error);
  // A file or link of that name is there: the name is taken as well.
  if (error && error != std::errc::file_exists) return host_error(path, error);
  return std::nullopt;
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
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) return host_error(dir, error);
  return std::nullopt;
}

fs::path entry_for(const fs::path& dir, std::string_view name) {
  const fs::path exact = dir / path_from_utf8(cp1252::to_utf8(name));
  std::error_code error;
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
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
