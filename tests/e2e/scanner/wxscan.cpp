// wxscan HOLD_MS LOG FOLDER...: a stand-in for a virus scanner or the search indexer, which
// on Windows open every file just after it was written. It watches each folder with its
// subfolders (ReadDirectoryChangesW) and opens each file that appears, is renamed into
// place or changes, for reading, sharing reading and writing but not deletion, and holds
// it HOLD_MS milliseconds: a rename, replace or delete of the file meanwhile fails with 32
// (sharing violation), as it does beside a real scanner. A change of a file that is held
// already does not prolong its hold.
//
// Wine reports the changes below a watched folder only in its subfolders made after the
// watch began, where Windows reports them all: so every folder that is there at the start
// gets a watch of its own.
//
// LOG gets the line "watching" once every watch is set, then one line for each file held,
// "held NAME" (UTF-8), so that a run can see that the scanner was at work. It runs until
// it is killed; exit code 2 for a wrong command line or a folder it cannot watch.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../utf8_text.h"

namespace {

struct Watch {
  std::wstring folder;  // with a backslash at the end
  HANDLE handle = INVALID_HANDLE_VALUE;
  OVERLAPPED overlapped{};
  // The system writes the notes of changes here; DWORD-aligned, as it needs.
  std::vector<DWORD> notes = std::vector<DWORD>(16 * 1024);
};

constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

using e2e::utf8;

class Scanner {
 public:
  Scanner(DWORD hold_ms, const wchar_t* log) : hold_ms_(hold_ms) {
    log_ = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  }

  // Watches the folder and every folder below it.
  bool watch_tree(std::wstring folder) {
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    if (!watch(folder)) return false;
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return true;
    bool ok = true;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L".." || !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
          (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        continue;
      }
      ok = watch_tree(folder + entry.cFileName) && ok;
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return ok;
  }

  void note(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(log_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }

  [[noreturn]] void run() {
    for (;;) {
      DWORD bytes = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* done = nullptr;
      const BOOL got = GetQueuedCompletionStatus(port_, &bytes, &key, &done, until_next_release());
      release_due();
      if (got && done != nullptr) changed(*watches_[key], bytes);
    }
  }

 private:
  bool watch(const std::wstring& folder) {
    // A watch stays where it is: the system writes into its OVERLAPPED and buffer.
    Watch& w = *watches_.emplace_back(std::make_unique<Watch>());
    w.folder = folder;
    w.handle = CreateFileW(
        folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    return w.handle != INVALID_HANDLE_VALUE &&
           CreateIoCompletionPort(w.handle, port_, watches_.size() - 1, 0) != nullptr && listen(w);
  }

  bool listen(Watch& w) {
    return ReadDirectoryChangesW(w.handle, w.notes.data(),
                                 static_cast<DWORD>(w.notes.size() * sizeof(DWORD)), TRUE, kChanges,
                                 nullptr, &w.overlapped, nullptr) != 0;
  }

  void changed(Watch& w, DWORD bytes) {
    const auto* base = reinterpret_cast<const BYTE*>(w.notes.data());
    for (DWORD at = 0; bytes > 0;) {
      const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + at);
      if (info->Action == FILE_ACTION_ADDED || info->Action == FILE_ACTION_MODIFIED ||
          info->Action == FILE_ACTION_RENAMED_NEW_NAME) {
        hold(w.folder + std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)));
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
    listen(w);
  }

  void hold(const std::wstring& path) {
    if (held_.count(path) != 0) return;
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A folder, or a file that is gone again or held exclusively by its writer: nothing
    // to look at now.
    if (file == INVALID_HANDLE_VALUE) return;
    held_[path] = {file, GetTickCount() + hold_ms_};
    note("held " + utf8(path));
  }

  void release_due() {
    const DWORD now = GetTickCount();
    for (auto it = held_.begin(); it != held_.end();) {
      if (static_cast<LONG>(now - it->second.until) >= 0) {
        CloseHandle(it->second.file);
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
  }

  DWORD until_next_release() const {
    if (held_.empty()) return INFINITE;
    const DWORD now = GetTickCount();
    LONG next = static_cast<LONG>(hold_ms_);
    for (const auto& [path, h] : held_) {
      const LONG left = static_cast<LONG>(h.until - now);
      if (left < next) next = left;
    }
    return next > 0 ? static_cast<DWORD>(next) : 0;
  }

  struct Held {
    HANDLE file;
    DWORD until;
  };

  DWORD hold_ms_;
  HANDLE log_;
  HANDLE port_;
  std::vector<std::unique_ptr<Watch>> watches_;
  std::map<std::wstring, Held> held_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 2;
  wchar_t* end = nullptr;
  const unsigned long hold_ms = std::wcstoul(argv[1], &end, 10);
  if (end == argv[1] || *end != L'\0') return 2;
  Scanner scanner(static_cast<DWORD>(hold_ms), argv[2]);
  for (int i = 3; i < argc; ++i) {
    if (!scanner.watch_tree(argv[i])) return 2;
  }
  scanner.note("watching");
  scanner.run();
}
