// The host files on Windows: wide paths throughout, so that a name in any script works
// whatever the ANSI code page. A rename and a create over a file that another program holds
// for a moment are tried again (platform/held_files.h).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/held_files.h"
#include "platform/host/host_files.h"
#include "platform/host/host_files_backend.h"
#include "platform/host/host_native.h"

namespace platform::host {

namespace fs = std::filesystem;

namespace {
HostError last_error(const fs::path& path, DWORD error = GetLastError()) {
  return {path, std::system_category().message(static_cast<int>(error))};
}

// Whether a failure may be a file that another program holds for a moment, for the file in
// the way (for a rename the target, or the source where no target is). A code 5 lasts
// where a folder or a read-only file stands, or none at all: only an ordinary file can be
// one whose deletion waits for another program's handle.
bool may_clear(DWORD error, const fs::path& path, const fs::path& source = {}) {
  if (!held_file_code(static_cast<int>(error))) return false;
  if (error != ERROR_ACCESS_DENIED) return true;
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES && !source.empty()) {
    attributes = GetFileAttributesW(source.c_str());
  }
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}
}  // namespace

std::FILE* native::base::open_for_writing(const fs::path& path) {
  for (HeldFileRetry retry;;) {
    if (std::FILE* file = ::_wfopen(path.c_str(), L"wb")) return file;
    // The C library leaves the system's code of a failed open in _doserrno, and its own
    // in errno for the caller's message, which the tries leave alone.
    if (!retry.again(may_clear(static_cast<DWORD>(_doserrno), path))) return nullptr;
  }
}

// The C library of Windows has no gathered write: the pieces go one by one.
bool native::base::write(std::FILE* file,
                         std::span<const std::span<const std::uint8_t>> pieces) {
  for (const std::span<const std::uint8_t> piece : pieces) {
    if (std::fwrite(piece.data(), 1, piece.size(), file) != piece.size()) return false;
  }
  return std::fflush(file) == 0;
}

std::FILE* native::base::open_for_reading(const fs::path& path) {
  // "S": opened for sequential access, so that the system reads ahead.
  return ::_wfopen(path.c_str(), L"rbS");
}

HostResult InputFile::seek(std::uint64_t offset) {
  if (!file_) return HostError{path_, {}};
  if (::_fseeki64(file_, static_cast<__int64>(offset), SEEK_SET) != 0) {
    return HostError{path_, std::generic_category().message(errno)};
  }
  return std::nullopt;
}

// Windows has no call that starts the write of a file's bytes without waiting for them;
// force_to_disk writes them all.
void OutputFile::start_writeback() { unstarted_ = 0; }

HostResult native::base::force_to_disk(const fs::path& path) {
  // FlushFileBuffers needs a handle that may write; it writes every byte of the file that
  // the system holds, whichever handle wrote it.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_error(path);
  HostResult error;
  if (!FlushFileBuffers(file)) error = last_error(path);
  CloseHandle(file);
  return error;
}

// Windows has no call that forces a folder's entries; the renames here write through, and
// NTFS logs the changes of names in order (docs/recovery.md, what a loss of power keeps).
HostResult native::base::force_folder_to_disk(const fs::path&) { return std::nullopt; }

HostResult native::base::rename(const fs::path& from, const fs::path& to) {
  // Write-through: the new name is on the disk when the call returns.
  for (HeldFileRetry retry;;) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return std::nullopt;
    }
    const DWORD error = GetLastError();
    if (!retry.again(may_clear(error, to, from))) return last_error(from, error);
  }
}

fs::path short_path(const fs::path& path) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetShortPathNameW(path.c_str(), name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return path;
    if (length < name.size()) return fs::path(name.substr(0, length));
    name.resize(length);
  }
}

// The standard library gives the system's own codes. Of a whole tree it does not say which
// entry failed, so that the file in the way is not known.
bool backend::may_be_held(const std::error_code& error, const fs::path& path, bool tree) {
  if (error.category() != std::system_category()) return false;
  const auto code = static_cast<DWORD>(error.value());
  if (!tree) return may_clear(code, path);
  return held_file_code(static_cast<int>(code)) || code == ERROR_DIR_NOT_EMPTY;
}

}  // namespace platform::host
