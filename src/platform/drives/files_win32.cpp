// Files and drives on Windows, through the W functions. Program texts are code page 1252
// and are converted with that code page, whatever the system's own code page is.
#include <windows.h>

#include <string>

#include "platform/drives/files.h"
#include "platform/drives/native.h"
#include "platform/drives/search_rules.h"
#include "text/cp1252.h"

namespace platform {

namespace {

std::string narrow(const wchar_t* text) {
  const std::wstring w(text);
  return cp1252::from_utf16(std::u16string(w.begin(), w.end()));
}

int last_error() { return static_cast<int>(GetLastError()); }

bool fail(int c) {
  io_fail(c);
  return false;
}

// Disk-full errors are reported like every other short write.
int write_error(DWORD error) {
  return (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) ? code::kWriteFailed
                                                                       : static_cast<int>(error);
}

// An open file: the system's handle and where its file pointer stands. Reads and writes at
// an offset move the file pointer there and then read or write at it. Wine serves a
// ReadFile or WriteFile that carries its offset in an OVERLAPPED on a synchronous handle
// several times slower than one at the file pointer (about 40 us more per call, measured),
// and each move of the pointer is a system call of its own: a file read or written
// straight through, as the unpacking does, moves it only where it is not already.
struct OpenFile {
  HANDLE handle;
  std::uint64_t position = 0;  // valid while `placed`
  bool placed = true;          // a new handle stands at the start of its file
};

OpenFile& open_file_of(native::Handle handle) { return *reinterpret_cast<OpenFile*>(handle); }

int seek_to(OpenFile& file, std::uint64_t offset) {
  if (file.placed && file.position == offset) return 0;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  file.placed = SetFilePointerEx(file.handle, at, nullptr, FILE_BEGIN) != 0;
  if (!file.placed) return last_error();
  file.position = offset;
  return 0;
}

// After a read or write that moved `done` bytes: a failed call may have moved the file
// pointer by any part of its length, so the next call places it again.
void moved(OpenFile& file, bool ok, std::uint32_t done) {
  file.position += done;
  file.placed = ok;
}

FileStamp stamp_of(const FILETIME& utc) {
  FILETIME local;
  SYSTEMTIME st;
  FileStamp s;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st)) return s;
  s.year = st.wYear;
  s.month = static_cast<std::uint8_t>(st.wMonth);
  s.day = static_cast<std::uint8_t>(st.wDay);
  s.hour = static_cast<std::uint8_t>(st.wHour);
  s.minute = static_cast<std::uint8_t>(st.wMinute);
  s.second = static_cast<std::uint8_t>(st.wSecond & ~1);
  return s;
}

}  // namespace

namespace native::base {

int open_file(std::string_view path, Access access, Disposition how, Handle& handle,
              std::string& full) {
  full = std::string(path);
  const std::wstring name = cp1252::to_wide(path);
  // The size asked for counts the terminating zero.
  if (GetFullPathNameW(name.c_str(), 0, nullptr, nullptr) > kMaxPath + 1) {
    return code::kPathTooLong;
  }
  DWORD desired = 0;
  if (access.read) desired |= GENERIC_READ;
  if (access.write) desired |= GENERIC_WRITE;
  // Readers let others read, write, rename and delete the file; writers let others only
  // read, so that nobody changes a file while it is written.
  const DWORD share =
      access.write ? FILE_SHARE_READ : (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  // A file to be written anew is opened with OPEN_ALWAYS and emptied only when it was
  // there with content. CREATE_ALWAYS would empty even a new file, and Wine does that with
  // a truncation, after which ext4 writes the whole file back on close: closing the
  // unpacked files then cost several times what copying them did.
  HANDLE h = CreateFileW(name.c_str(), desired, share, nullptr,
                         how == Disposition::create_always ? OPEN_ALWAYS
                         : how == Disposition::create_new  ? CREATE_NEW
                                                           : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  if (how == Disposition::create_always && GetLastError() == ERROR_ALREADY_EXISTS) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h, &size) || (size.QuadPart != 0 && !SetEndOfFile(h))) {
      const int c = last_error();
      CloseHandle(h);
      return c;
    }
  }
  handle = reinterpret_cast<Handle>(new OpenFile{h});
  return 0;
}

int read_at(Handle handle, std::uint64_t offset, void* buffer, std::uint32_t length,
            std::uint32_t& done) {
  done = 0;
  OpenFile& file = open_file_of(handle);
  if (const int c = seek_to(file, offset); c != 0) return c;
  DWORD got = 0;
  const BOOL ok = ReadFile(file.handle, buffer, length, &got, nullptr);
  moved(file, ok != 0, got);
  if (!ok) {
    const DWORD error = GetLastError();
    if (error != ERROR_HANDLE_EOF) return static_cast<int>(error);
  }
  done = got;
  return 0;
}

int write_at(Handle handle, std::uint64_t offset, const void* buffer, std::uint32_t length,
             std::uint32_t& done) {
  done = 0;
  OpenFile& file = open_file_of(handle);
  if (const int c = seek_to(file, offset); c != 0) return c;
  DWORD put = 0;
  const BOOL ok = WriteFile(file.handle, buffer, length, &put, nullptr);
  moved(file, ok != 0, put);
  done = put;
  if (!ok) return write_error(GetLastError());
  return put < length ? code::kWriteFailed : 0;
}

int file_size(Handle handle, std::uint64_t& size) {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(open_file_of(handle).handle, &s)) return last_error();
  size = static_cast<std::uint64_t>(s.QuadPart);
  return 0;
}

// The handle is gone either way: the record layer forgets a file whose close failed.
int close_file(Handle handle) {
  OpenFile* file = &open_file_of(handle);
  const int c = CloseHandle(file->handle) ? 0 : last_error();
  delete file;
  return c;
}

int flush_file(Handle handle) {
  return FlushFileBuffers(open_file_of(handle).handle) ? 0 : last_error();
}

int find_entries(std::string_view pattern, std::uint32_t attributes,
                 std::vector<DirEntry>& found) {
  found.clear();
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW(cp1252::to_wide(pattern).c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = last_error();
    return error == ERROR_NO_MORE_FILES ? code::kFileNotFound : error;
  }
  do {
    DirEntry e;
    e.name = narrow(data.cFileName);
    e.attributes = data.dwFileAttributes & attr::kAnyFile;
    e.modified = stamp_of(data.ftLastWriteTime);
    e.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (attributes_match(e.attributes, attributes)) found.push_back(std::move(e));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return found.empty() ? code::kFileNotFound : 0;
}

std::string current_directory() {
  wchar_t buffer[MAX_PATH + 1];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH + 1, buffer);
  if (n == 0 || n > MAX_PATH) return {};
  const auto as_text = [](const wchar_t* w) {
    const std::wstring s(w);
    return cp1252::from_utf16_exact(std::u16string(s.begin(), s.end()));
  };
  if (auto name = as_text(buffer)) return *name;
  // A name outside code page 1252 (Cyrillic, Greek, ...) cannot be written by the
  // program; the short name the file system keeps beside it is plain letters.
  wchar_t short_name[MAX_PATH + 1];
  const DWORD m = GetShortPathNameW(buffer, short_name, MAX_PATH + 1);
  if (m != 0 && m <= MAX_PATH) {
    if (auto name = as_text(short_name)) return *name;
  }
  io_fail(code::kInvalidName);
  return {};
}

bool change_directory(std::string_view path) {
  return SetCurrentDirectoryW(cp1252::to_wide(path).c_str()) ? true : fail(last_error());
}

bool create_folder(std::string_view path) {
  return CreateDirectoryW(cp1252::to_wide(path).c_str(), nullptr) ? true : fail(last_error());
}

bool delete_file(std::string_view path) {
  return DeleteFileW(cp1252::to_wide(path).c_str()) ? true : fail(last_error());
}

bool rename_file(std::string_view from, std::string_view to) {
  // Write-through: the call returns only when the new name is on the disk.
  return MoveFileExW(cp1252::to_wide(from).c_str(), cp1252::to_wide(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? true
             : fail(last_error());
}

// No call of Windows forces a folder's names (files.h says what stands in for it): the
// folder need only be there.
bool flush_folder(std::string_view path) {
  const DWORD a = GetFileAttributesW(cp1252::to_wide(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) {
    return fail(code::kPathNotFound);
  }
  return true;
}

bool file_exists(std::string_view path) {
  const DWORD a = GetFileAttributesW(cp1252::to_wide(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t free_bytes(char drive) {
  std::wstring root;
  if (drive != 0) root = {static_cast<wchar_t>(cp1252::upper(drive)), L':', L'\\'};
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(root.empty() ? nullptr : root.c_str(), &available, nullptr, nullptr)) {
    return -1;
  }
  return static_cast<std::int64_t>(available.QuadPart);
}

}  // namespace native::base

std::string date_time_text(const FileStamp& stamp) {
  SYSTEMTIME st{};
  st.wYear = stamp.year;
  st.wMonth = stamp.month;
  st.wDay = stamp.day;
  st.wHour = stamp.hour;
  st.wMinute = stamp.minute;
  st.wSecond = stamp.second;
  wchar_t date[64], time[64];
  if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 64) ||
      !GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, time, 64)) {
    return {};
  }
  return narrow(date) + " " + narrow(time);
}

namespace {
// The volume and the file index: what makes a file the same file under any name.
bool file_identity(std::string_view path, BY_HANDLE_FILE_INFORMATION& info) {
  // No access is asked for, so that a file open elsewhere can still be compared.
  HANDLE h = CreateFileW(cp1252::to_wide(path).c_str(), 0,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok != 0;
}
}  // namespace

bool same_file(std::string_view a, std::string_view b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  return file_identity(a, ia) && file_identity(b, ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace platform
