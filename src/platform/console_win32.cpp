// The standard streams on Windows: a console gets UTF-16, a file or a pipe the UTF-8 bytes.
#include <windows.h>

#include <string>

#include "platform/console.h"

namespace platform {

// GetConsoleMode succeeds only on a console handle, so its result picks the branch; the mode
// itself goes unused.
bool write_std(StdStream stream, std::string_view utf8) {
  const HANDLE handle =
      GetStdHandle(stream == StdStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  // GetStdHandle gives null when the process has no such stream, and INVALID_HANDLE_VALUE when the
  // call fails.
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return false;
  if (utf8.empty()) return true;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // Without a buffer the call only counts the UTF-16 units, with no terminator as the length is
    // explicit: "für" is 4 bytes and gives 3.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    // A call may take fewer units than offered, so the rest is offered again; one that takes none
    // counts as failure, or the loop would never end.
    for (std::size_t done = 0; done < wide.size();) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                         &written, nullptr) ||
          written == 0) {
        return false;
      }
      done += written;
    }
    return true;
  }
  while (!utf8.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    utf8.remove_prefix(written);
  }
  return true;
}

bool is_terminal(StdStream stream) {
  const HANDLE handle =
      GetStdHandle(stream == StdStream::out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace platform
