// The part of the host files that the standard library serves alike on every system.
#include "platform/host_files.h"

#include <cerrno>
#include <fstream>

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

HostResult write_file_replacing(const fs::path& path, std::string_view bytes) {
  fs::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      host::remove(temporary);
      return HostError{temporary, {}};
    }
  }
  if (HostResult error = host::rename(temporary, path)) {
    host::remove(temporary);
    return error;
  }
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

HostResult remove(const fs::path& path) {
  std::error_code error;
  fs::remove(path, error);
  if (error) return host_error(path, error);
  return std::nullopt;
}

HostResult remove_all(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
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

}  // namespace platform::host
