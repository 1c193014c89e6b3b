// The temporary run on Windows: the W functions, with paths converted from UTF-8 at this
// boundary, so that a folder name in any script works whatever the ANSI code page.
#include <windows.h>

#include "platform/held_files.h"
#include "platform/temp_run/temp_run.h"

namespace platform::temp_run {

namespace {

std::wstring wide(std::string_view utf8) {
  std::wstring out;
  if (utf8.empty()) return out;
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  out.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8(std::wstring_view text) {
  std::string out;
  if (text.empty()) return out;
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  out.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// A system call that fills a buffer of wide characters and says how long its answer is,
// or how large a buffer it needs: called again with a larger buffer until it fits.
template <typename Call>
std::optional<std::wstring> wide_answer(Call call) {
  std::wstring text(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = call(text.data(), static_cast<DWORD>(text.size()));
    if (length == 0) return std::nullopt;
    if (length < text.size()) return text.substr(0, length);
    text.resize(text.size() * 2 > length ? text.size() * 2 : length + 1);
  }
}

HANDLE handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr std::intptr_t kNone = -1;  // INVALID_HANDLE_VALUE, as the members hold it

// The security of what only the user who runs the program may open: a DACL with one entry,
// all access for the user of the process's token, handed on to the files and folders made
// inside, and protected from the entries the parent folder would hand down (a shared
// folder lets every user read what is made there).
class OwnerOnly {
 public:
  // `inheritable`: a handle opened with it is handed on to a program started with it.
  explicit OwnerOnly(bool inheritable) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    const bool have_user = GetTokenInformation(token, TokenUser, user_, sizeof(user_), &size) != 0;
    CloseHandle(token);
    if (!have_user) return;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(user_)->User.Sid;
    const auto acl = reinterpret_cast<PACL>(acl_);
    ok_ = InitializeAcl(acl, sizeof(acl_), ACL_REVISION) &&
          AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                FILE_ALL_ACCESS, sid) &&
          InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
          SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) &&
          SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_ = {sizeof(attributes_), &descriptor_, inheritable ? TRUE : FALSE};
  }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // Nothing when the user or the DACL could not be had: then nothing is made.
  SECURITY_ATTRIBUTES* attributes() { return ok_ ? &attributes_ : nullptr; }

 private:
  // A TOKEN_USER with the longest SID, and an ACL with one entry for it.
  alignas(void*) BYTE user_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  alignas(DWORD) BYTE acl_[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ok_ = false;
};

}  // namespace

std::optional<std::string> own_program() {
  const auto name =
      wide_answer([](wchar_t* out, DWORD size) { return GetModuleFileNameW(nullptr, out, size); });
  if (!name) return std::nullopt;
  return utf8(*name);
}

std::optional<std::string> temp_folder() {
  const auto folder = wide_answer([](wchar_t* out, DWORD size) { return GetTempPathW(size, out); });
  if (!folder) return std::nullopt;
  const DWORD attributes = GetFileAttributesW(folder->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return utf8(*folder);
}

std::optional<std::string> shared_folder() {
  const auto folder = wide_answer(
      [](wchar_t* out, DWORD size) { return GetEnvironmentVariableW(L"ProgramData", out, size); });
  if (!folder) return std::nullopt;
  const DWORD attributes = GetFileAttributesW(folder->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return std::nullopt;
  }
  return utf8(*folder);
}

std::vector<std::string> entry_names(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileW(wide(join(folder, "*")).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") names.push_back(utf8(name));
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '\\' && out.back() != '/') out += '\\';
  return out += name;
}

std::optional<std::uint64_t> free_bytes(const std::string& path) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(wide(path).c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart;
}

bool create_new_folder(const std::string& path, bool& made) {
  OwnerOnly security(false);
  made = false;
  if (!security.attributes()) return false;
  made = CreateDirectoryW(wide(path).c_str(), security.attributes()) != 0;
  return made || GetLastError() == ERROR_ALREADY_EXISTS;
}

namespace {

// Removes a file or an emptied folder, trying again while a file seems held (held_files.h):
// the setup's own program just after its end, a file a scanner looks at, or a folder whose
// files' deletion waits for such a program (which Windows reports as not empty).
bool removed(const std::wstring& path, bool folder) {
  platform::HeldFileRetry retry;
  while (!(folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str()))) {
    const int error = static_cast<int>(GetLastError());
    if (!retry.again(platform::held_file_code(error) || (folder && error == ERROR_DIR_NOT_EMPTY))) {
      return false;
    }
  }
  return true;
}

// Removes the entry and, when it is a folder (not a link to one), everything in it first.
bool remove_entry(const std::wstring& path, DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW entry;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
      bool ok = true;
      do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        ok = remove_entry(path + L"\\" + entry.cFileName, entry.dwFileAttributes) && ok;
      } while (FindNextFileW(search, &entry));
      FindClose(search);
      if (!ok) return false;
    }
  }
  // A read-only file refuses DeleteFileW; the run's own files may go whatever their mode.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  return removed(path, folder);
}

}  // namespace

bool remove_all(const std::string& path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  return remove_entry(name, attributes);
}

std::string short_path(const std::string& path) {
  const std::wstring name = wide(path);
  const auto shorter = wide_answer(
      [&](wchar_t* out, DWORD size) { return GetShortPathNameW(name.c_str(), out, size); });
  return shorter ? utf8(*shorter) : path;
}

InputFile::~InputFile() {
  if (handle_ != kNone) CloseHandle(handle(handle_));
}

bool InputFile::open(const std::string& path) {
  const HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) return false;
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  return true;
}

bool InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  if (handle_ == kNone || offset > size_ || out.size() > size_ - offset) return false;
  while (!out.empty()) {
    // A read names its offset in its OVERLAPPED, so no seek goes before it.
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD want = out.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(out.size());
    DWORD got = 0;
    if (!ReadFile(handle(handle_), out.data(), want, &got, &at) || got == 0) return false;
    out = out.subspan(got);
    offset += got;
  }
  return true;
}

OutputFile::~OutputFile() {
  if (handle_ != kNone) CloseHandle(handle(handle_));
}

bool OutputFile::create(const std::string& path) {
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  buffer_.reserve(kBuffer);
  return true;
}

bool OutputFile::flush() {
  std::string_view rest = buffer_;
  while (!rest.empty()) {
    DWORD put = 0;
    if (!WriteFile(handle(handle_), rest.data(), static_cast<DWORD>(rest.size()), &put, nullptr) ||
        put == 0) {
      return false;
    }
    rest.remove_prefix(put);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes) {
  if (handle_ == kNone) return false;
  if (buffer_.size() + bytes.size() > kBuffer && !flush()) return false;
  buffer_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

bool OutputFile::finish() {
  if (handle_ == kNone) return false;
  const bool flushed = flush();
  const bool closed = CloseHandle(handle(handle_)) != 0;
  handle_ = kNone;
  return flushed && closed;
}

LockFile::~LockFile() {
  if (handle_ != kNone) CloseHandle(handle(handle_));
}

// Held with DELETE access and shared with no one: every other open of the file fails with
// a sharing violation while a handle of it is open, here or in a started program.
bool LockFile::create(const std::string& path) {
  OwnerOnly security(true);
  if (!security.attributes()) return false;
  const HANDLE file =
      CreateFileW(wide(path).c_str(), GENERIC_READ | DELETE, 0, security.attributes(), CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool LockFile::take_over(const std::string& path) {
  // A link is opened as itself, and then refused.
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | DELETE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

// Removed through the handle held, so that no other program can take the file between
// the lock's end and the file's.
bool LockFile::remove() {
  if (handle_ == kNone) return false;
  FILE_DISPOSITION_INFO disposition{TRUE};
  const bool removed = SetFileInformationByHandle(handle(handle_), FileDispositionInfo,
                                                  &disposition, sizeof(disposition)) != 0;
  CloseHandle(handle(handle_));
  handle_ = kNone;
  return removed;
}

ChildProgram::~ChildProgram() {
  if (id_ != 0) CloseHandle(handle(id_));
}

bool ChildProgram::start(const std::string& program, const std::string& folder,
                         const LockFile& lock) {
  const std::wstring name = wide(program);
  // A path holds no quote, so quoting it is all its command line needs.
  std::wstring command = L"\"" + name + L"\"";
  // Of the handles that may be inherited, the program gets the lock's alone.
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::uintptr_t> list_words(size / sizeof(std::uintptr_t) + 1);
  const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_words.data());
  HANDLE inherited = handle(lock.handle_);
  if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return false;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.lpAttributeList = list;
  PROCESS_INFORMATION process{};
  const bool started = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                 &inherited, sizeof(inherited), nullptr, nullptr) &&
                       CreateProcessW(name.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      EXTENDED_STARTUPINFO_PRESENT, nullptr, wide(folder).c_str(),
                                      &startup.StartupInfo, &process);
  DeleteProcThreadAttributeList(list);
  if (!started) return false;
  // Windows lets only the program in the foreground hand the foreground on, and only while
  // it has it: so before this one's window goes.
  AllowSetForegroundWindow(process.dwProcessId);
  CloseHandle(process.hThread);
  id_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  return true;
}

bool ChildProgram::wait(std::uint32_t ms, bool& ended, int& exit_code) {
  const DWORD waited = WaitForSingleObject(handle(id_), ms);
  ended = waited == WAIT_OBJECT_0;
  if (waited == WAIT_TIMEOUT) return true;
  DWORD code = 1;
  if (!ended || !GetExitCodeProcess(handle(id_), &code)) return false;
  exit_code = static_cast<int>(code);
  return true;
}

}  // namespace platform::temp_run
