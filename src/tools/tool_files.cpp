#include "tools/tool_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace tools {

std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  // Regular files only (also behind a link): a folder opens like a file on some systems
  // and reads as empty, and a device or a pipe may never end or never answer.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read in pieces: the stream turns a failed read into its bad state here, where a
  // character iterator would throw out of the C++ library instead.
  std::string bytes;
  std::vector<char> piece(kIoPuffer);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    bytes.append(piece.data(), static_cast<std::size_t>(in.gcount()));
  }
  // A file that ends early was cut while it was read (or could not be read to its end):
  // its bytes are not the file's.
  if (in.bad() || bytes.size() != size) return std::nullopt;
  return bytes;
}

std::span<const std::uint8_t> as_bytes(std::string_view bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

bool write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (file_) std::fclose(file_);
}

bool OutputFile::create(const std::filesystem::path& path) {
  if (file_) std::fclose(file_);
#ifdef _WIN32
  file_ = ::_wfopen(path.c_str(), L"wb");
#else
  file_ = std::fopen(path.c_str(), "wb");
#endif
  if (!file_) return fail();
  if (!puffer_) puffer_ = std::make_unique<char[]>(kIoPuffer);
  unstarted_ = 0;
  std::setvbuf(file_, puffer_.get(), _IOFBF, kIoPuffer);
  return true;
}

namespace {
// A file that is to be forced to the disk has its bytes sent on their way after every this
// many, so that the disk writes while the next ones are made and the force waits for the
// last few only, instead of for the whole file.
constexpr std::uint64_t kWriteBehind = 8 * 1024 * 1024;
}  // namespace

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (!file_) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return fail();
  unstarted_ += bytes.size();
  if (sync_ == Sync::later && unstarted_ >= kWriteBehind) start_writeback();
  return true;
}

void OutputFile::start_writeback() {
  unstarted_ = 0;
#ifdef __linux__
  // Starts writing what the system holds of the file and does not wait; force_to_disk
  // still waits for all of it, so a failure here changes nothing and is ignored.
  ::sync_file_range(::fileno(file_), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

bool OutputFile::finish() {
  if (!file_) return false;
  const bool ok = std::fflush(file_) == 0;
  if (ok && sync_ == Sync::later) start_writeback();
  if (!ok) fail();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (ok && !closed) fail();
  return ok && closed;
}

bool OutputFile::fail() {
  error_ = std::generic_category().message(errno);
  return false;
}

bool force_to_disk(const std::filesystem::path& path, std::string& error) {
#ifdef _WIN32
  const int fd = ::_wopen(path.c_str(), _O_RDWR | _O_BINARY);
  bool ok = fd >= 0 && ::_commit(fd) == 0;
#else
  // Linux forces a file opened for reading as well: the bytes belong to the file, not to
  // the descriptor that wrote them.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && ::fsync(fd) == 0;
#endif
  if (!ok) error = std::generic_category().message(errno);
#ifdef _WIN32
  if (fd >= 0) ::_close(fd);
#else
  if (fd >= 0) ::close(fd);
#endif
  return ok;
}

namespace {
int rename_fault = 0;  // the calls left until the injected fault; 0 = none
}  // namespace

std::error_code rename_entry(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (rename_fault > 0 && --rename_fault == 0) {
    return std::make_error_code(std::errc::permission_denied);
  }
  std::error_code error;
  std::filesystem::rename(from, to, error);
  return error;
}

void fail_nth_rename(int nth) { rename_fault = nth; }

std::string pad_left(const std::string& text, std::size_t width) {
  return std::string(width - std::min(width, text.size()), ' ') + text;
}

}  // namespace tools
