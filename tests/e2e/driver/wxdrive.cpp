// wxdrive SCRIPT: plays a scenario against the real setup.exe as a user would, from outside
// the program: it starts processes, finds their windows and controls by the name the form
// toolkit gives them (window property "WxName", a global atom), reads texts and states,
// types, clicks and presses keys, answers message boxes and checks exit codes.
//
// Exit code 0 when every step passed, 1 at the first step that did not, 2 for a script
// that cannot be read. Every wait waits for a condition, bounded by `timeout` (30 s unless
// the script says otherwise), and looks at the windows of the started processes meanwhile
// (every 20 ms, or as `poll-ms` says), so that `expect-seen` knows every window they have
// shown; only `wait-file` looks at no window, so that a timed phase of a program runs
// beside an idle driver. The windows of a started
// process are also those of the processes it started in turn (a launcher's setup). With
// WXDRIVE_WINDOWS set to a file name, the driver writes there, in order, each window as it
// appeared (its name, or "messagebox", and its caption in quotes), one line each in UTF-8.
#include <windows.h>
// The process list and COM need the types of windows.h.
#include <objbase.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../utf8_text.h"
#include "accessible.h"
#include "script.h"
#include "ui/win32/window_names.h"

namespace wxdrive {

namespace {

constexpr DWORD kPollMs = 20;  // between two looks of a wait, unless the script says otherwise
// A wait for a file looks again this often even when no change of the drive is reported.
constexpr DWORD kFileCheckMs = 250;
constexpr UINT kSendTimeoutMs = 5000;
constexpr wchar_t kMessageBoxClass[] = L"#32770";
constexpr wchar_t kMessageBoxName[] = L"messagebox";  // how expect-seen writes one

struct Failure {
  std::wstring message;
};

using e2e::utf8;

std::wstring from_utf8(const std::string& bytes) {
  if (bytes.empty()) return {};
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
  return out;
}

// German texts reach the terminal intact only as UTF-8 bytes written directly.
void print(const std::wstring& line) {
  const std::string bytes = utf8(line + L"\n");
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

std::wstring error_text(DWORD code) { return L"error " + std::to_wstring(code); }

std::wstring class_name(HWND hwnd) {
  wchar_t name[256];
  const int length = GetClassNameW(hwnd, name, 256);
  return std::wstring(name, length > 0 ? length : 0);
}

// A top-level window's caption, read without a message to its (maybe busy) process.
std::wstring caption_of(HWND hwnd) {
  wchar_t text[512];
  const int length = GetWindowTextW(hwnd, text, 512);
  return std::wstring(text, length > 0 ? length : 0);
}

// Another process's window text needs WM_GETTEXT; GetWindowTextW gives only captions.
bool read_text(HWND hwnd, std::wstring& text) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                           &length)) {
    return false;
  }
  std::wstring buffer(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                           SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
    return false;
  }
  buffer.resize(copied);
  text = buffer;
  return true;
}

// A named function, not a lambda: the enumeration calls it as stdcall, which 32-bit
// Windows tells apart from the compiler's own convention.
BOOL CALLBACK collect_window(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

std::vector<HWND> top_level_windows() {
  std::vector<HWND> all;
  EnumWindows(collect_window, reinterpret_cast<LPARAM>(&all));
  return all;
}

std::vector<HWND> child_windows(HWND parent) {
  std::vector<HWND> all;
  EnumChildWindows(parent, collect_window, reinterpret_cast<LPARAM>(&all));
  return all;
}

// Each of the processes and every process it started, and they in turn, with the one of
// `roots` it comes from: a launcher's setup acts for the launcher the script started.
std::map<DWORD, DWORD> families(const std::vector<DWORD>& roots) {
  std::map<DWORD, DWORD> root_of;
  for (DWORD root : roots) root_of[root] = root;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return root_of;
  std::vector<std::pair<DWORD, DWORD>> parents;  // (process, parent)
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
  }
  CloseHandle(snapshot);
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [process, parent] : parents) {
      const auto found = root_of.find(parent);
      if (found != root_of.end() && root_of.emplace(process, found->second).second) grew = true;
    }
  }
  return root_of;
}

DWORD process_of(HWND hwnd) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  return pid;
}

// The window may go between finding and posting; then the user's action did not happen.
void post(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  if (!PostMessageW(hwnd, message, wp, lp)) {
    throw Failure{L"the window went away before the input reached it: " +
                  error_text(GetLastError())};
  }
}

std::wstring yes_no(bool b) { return b ? L"yes" : L"no"; }

// What a poll sees at one moment: the value, or why there is none.
struct Seen {
  bool present = false;
  std::wstring value;
};

Seen value(std::wstring v) { return {true, std::move(v)}; }
Seen missing(std::wstring why) { return {false, std::move(why)}; }

// The colours of a rectangle of pixels, row after row.
class Pixels {
 public:
  // The largest mean difference of the colour channels of two pictures of one thing.
  static constexpr int kAlike = 8;

  static Pixels of_screen(const RECT& r) {
    Pixels p(r.right - r.left, r.bottom - r.top);
    if (p.empty()) return p;
    HDC screen = GetDC(nullptr);
    BitBlt(p.dc_, 0, 0, p.width_, p.height_, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return p;
  }

  // The icon as a static control of this picture's size draws it over this picture's
  // background; nullptr: the background alone.
  Pixels drawn_alike(HICON icon) const {
    Pixels p(width_, height_);
    if (p.empty()) return p;
    const RECT all{0, 0, width_, height_};
    HBRUSH brush = CreateSolidBrush(background());
    FillRect(p.dc_, &all, brush);
    DeleteObject(brush);
    if (icon) DrawIconEx(p.dc_, 0, 0, icon, width_, height_, 0, nullptr, DI_NORMAL);
    return p;
  }

  Pixels(Pixels&& other) noexcept { *this = std::move(other); }
  Pixels& operator=(Pixels&& other) noexcept {
    std::swap(dc_, other.dc_);
    std::swap(bitmap_, other.bitmap_);
    std::swap(previous_, other.previous_);
    std::swap(bits_, other.bits_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    return *this;
  }
  ~Pixels() {
    if (!dc_) return;
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }

  bool empty() const { return bits_ == nullptr; }
  // The corner's colour, which an icon leaves as it was.
  COLORREF background() const {
    if (empty()) return 0;
    const DWORD p = pixel(0);  // blue, green, red from the lowest byte on
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
  }

  // The mean difference of the colour channels; one more than alike for pictures of
  // different sizes.
  int difference(const Pixels& other) const {
    if (empty() || other.empty() || width_ != other.width_ || height_ != other.height_) {
      return kAlike + 1;
    }
    long long sum = 0;
    const int count = width_ * height_;
    for (int i = 0; i < count; ++i) {
      for (int shift : {0, 8, 16}) {
        sum += std::abs(static_cast<int>((pixel(i) >> shift) & 0xFF) -
                        static_cast<int>((other.pixel(i) >> shift) & 0xFF));
      }
    }
    return static_cast<int>(sum / (3LL * count));
  }

 private:
  Pixels(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_) return;
    dc_ = CreateCompatibleDC(nullptr);
    previous_ = SelectObject(dc_, bitmap_);
    bits_ = static_cast<const DWORD*>(bits);
  }
  DWORD pixel(int i) const { return bits_[i]; }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const DWORD* bits_ = nullptr;
  int width_ = 0, height_ = 0;
};

// The system icon a message box shows: "error", "warning", "information", "question",
// "none", or what else it looked like.
std::wstring shown_icon(HWND box) {
  HWND icon = nullptr;
  for (HWND child : child_windows(box)) {
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (_wcsicmp(class_name(child).c_str(), L"Static") == 0 && IsWindowVisible(child) &&
        (style & SS_TYPEMASK) == SS_ICON) {
      icon = child;
    }
  }
  // Wine's box keeps its icon control where it shows no icon, without one.
  DWORD_PTR handle = 0;
  if (!icon ||
      !SendMessageTimeoutW(icon, STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &handle) ||
      handle == 0) {
    return L"none";
  }
  RECT place{};
  GetWindowRect(icon, &place);
  const Pixels shown = Pixels::of_screen(place);
  if (shown.empty()) return L"an icon that cannot be read from the screen";
  const struct {
    const wchar_t* id;
    const wchar_t* name;
  } known[] = {{IDI_ERROR, L"error"},
               {IDI_WARNING, L"warning"},
               {IDI_INFORMATION, L"information"},
               {IDI_QUESTION, L"question"}};
  // The nearest of them, if it is near enough: the screen may round colours.
  const wchar_t* nearest = L"none";
  int least = shown.difference(shown.drawn_alike(nullptr));
  for (const auto& k : known) {
    const int difference = shown.difference(shown.drawn_alike(LoadIconW(nullptr, k.id)));
    if (difference < least) {
      least = difference;
      nearest = k.name;
    }
  }
  if (least <= Pixels::kAlike) return nearest;
  return L"another picture (nearest: " + std::wstring(nearest) + L", " + std::to_wstring(least) +
         L" apart)";
}

class Driver {
 public:
  ~Driver() {
    for (HANDLE m : mutexes_) CloseHandle(m);
    for (const PROCESS_INFORMATION& p : processes_) {
      CloseHandle(p.hThread);
      CloseHandle(p.hProcess);
    }
  }

  void run(const Step& step) {
    switch (step.command) {
      case Command::start:
        start(step);
        break;
      case Command::process:
        current_ = step.number - 1;
        break;
      case Command::hold_mutex:
        hold_mutex(step.words[0], nullptr);
        break;
      case Command::hold_mutex_wait_only:
        hold_mutex_wait_only(step.words[0]);
        break;
      case Command::timeout:
        timeout_ms_ = static_cast<DWORD>(step.number) * 1000;
        break;
      case Command::poll_ms:
        poll_ms_ = static_cast<DWORD>(step.number);
        break;
      case Command::wait_window:
        wait_window(step.words[0]);
        break;
      case Command::wait_caption:
        wait_caption(step.text);
        break;
      case Command::wait_file:
        wait_file(step.text);
        break;
      case Command::expect_caption:
        expect_caption(step);
        break;
      case Command::expect_text:
        expect_text(step);
        break;
      case Command::expect_enabled:
      case Command::expect_visible:
        expect_state(step);
        break;
      case Command::set_text:
        set_text(step);
        break;
      case Command::click:
        click(step);
        break;
      case Command::key:
        key(step);
        break;
      case Command::close:
        close(step.words[0]);
        break;
      case Command::wait_messagebox:
        wait_messagebox(step.text);
        break;
      case Command::expect_messagebox_caption:
        expect_messagebox_caption(step.text);
        break;
      case Command::expect_messagebox_icon:
        expect_messagebox_icon(step.words[0]);
        break;
      case Command::answer_messagebox:
        answer_messagebox();
        break;
      case Command::expect_seen:
        expect_seen(step.words);
        break;
      case Command::wait_exit:
        wait_exit(step.number);
        break;
      case Command::wait_family_exit:
        wait_family_exit();
        break;
      case Command::end_process:
        end_process();
        break;
      case Command::snap:
        snap(step.words[0]);
        break;
      case Command::expect_accessible:
        expect_accessible(step);
        break;
      case Command::expect_fit:
        expect_fit(step.words[0]);
        break;
      case Command::change_dpi:
        change_dpi(step.words[0], step.number);
        break;
    }
  }

  // A scenario that leaves a process running has not seen it to its end.
  void finish() {
    for (std::size_t i = 0; i < processes_.size(); ++i) {
      if (WaitForSingleObject(processes_[i].hProcess, 0) == WAIT_TIMEOUT) {
        throw Failure{L"process " + std::to_wstring(i + 1) +
                      L" is still running at the end of the script"};
      }
    }
  }

  // The windows in the order they appeared, into the file that WXDRIVE_WINDOWS names.
  void write_sequence() const {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"WXDRIVE_WINDOWS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::string bytes;
    for (const std::wstring& line : sequence_) bytes += utf8(line + L"\n");
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  void stop_processes() {
    for (const PROCESS_INFORMATION& p : processes_) {
      if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(p.hProcess, 99);
    }
  }

 private:
  // ---- waiting and watching

  // Calls `done` until it holds or the bound passes; the windows are looked at each round.
  bool poll(const std::function<bool()>& done) {
    const DWORD begin = GetTickCount();
    for (;;) {
      observe();
      if (done()) return true;
      if (GetTickCount() - begin >= timeout_ms_) return false;
      Sleep(poll_ms_);
    }
  }

  // Waits until `look` sees `wanted`; on timeout tells what it saw last.
  void expect(const std::wstring& what, const std::wstring& wanted,
              const std::function<Seen()>& look) {
    Seen last;
    if (poll([&] {
          last = look();
          return last.present && last.value == wanted;
        })) {
      return;
    }
    throw Failure{what + L": expected " + wanted + L", found " + last.value + after()};
  }

  std::wstring after() const { return L" (after " + std::to_wstring(timeout_ms_ / 1000) + L" s)"; }

  // Remembers every window the started processes show: visible ones, and any that carries
  // a form's name even before it is shown.
  void observe() {
    std::map<HWND, std::size_t> visible;
    for (HWND hwnd : top_level_windows()) {
      const DWORD pid = started_root(process_of(hwnd));
      if (pid == 0) continue;
      const std::wstring name = ui::win32::read_window_name(hwnd);
      if (!IsWindowVisible(hwnd) && name.empty()) continue;
      const std::wstring cls = class_name(hwnd);
      const std::wstring label = !name.empty()             ? name
                                 : cls == kMessageBoxClass ? kMessageBoxName
                                                           : L"class " + cls;
      seen_[pid].insert(label);
      if (!IsWindowVisible(hwnd)) continue;
      const std::wstring caption = caption_of(hwnd);
      const std::wstring line = label + L" \"" + caption + L"\"";
      // A window that became visible since the last look is a new one for the user; one
      // that stayed visible keeps its place, with the caption it has now (a window may
      // show before its caption is set). An empty caption does not replace one it had:
      // while its process ends, a window can still count as visible with its text gone.
      const auto before = visible_.find(hwnd);
      if (before == visible_.end()) {
        visible[hwnd] = sequence_.size();
        sequence_.push_back(line);
      } else {
        visible[hwnd] = before->second;
        if (!caption.empty()) sequence_[before->second] = line;
      }
    }
    visible_ = std::move(visible);
  }

  const PROCESS_INFORMATION& current() const { return processes_[current_]; }

  // The started process that `pid` belongs to (itself, or the one that started it or its
  // starter), 0 for none. The process list is read only for a process not met before: it
  // costs round trips to the server that every look at the windows would otherwise pay,
  // and a slower look can miss a message box that follows another one.
  DWORD started_root(DWORD pid) const {
    if (const auto known = root_of_.find(pid); known != root_of_.end()) return known->second;
    std::vector<DWORD> roots;
    for (const PROCESS_INFORMATION& p : processes_) roots.push_back(p.dwProcessId);
    for (const auto& [process, root] : families(roots)) root_of_[process] = root;
    return root_of_.emplace(pid, 0).first->second;
  }

  std::vector<HWND> windows_of_current() const {
    std::vector<HWND> mine;
    for (HWND hwnd : top_level_windows()) {
      if (started_root(process_of(hwnd)) == current().dwProcessId && IsWindowVisible(hwnd)) {
        mine.push_back(hwnd);
      }
    }
    return mine;
  }

  HWND form(const std::wstring& name) const {
    for (HWND hwnd : windows_of_current()) {
      if (ui::win32::read_window_name(hwnd) == name) return hwnd;
    }
    return nullptr;
  }

  std::wstring shown_forms() const {
    std::wstring list;
    for (HWND hwnd : windows_of_current()) {
      list += (list.empty() ? L"" : L", ") + describe(hwnd);
    }
    return list.empty() ? L"no window" : list;
  }

  // A form by its name, a message box by its texts, anything else by its class.
  static std::wstring describe(HWND hwnd) {
    const std::wstring name = ui::win32::read_window_name(hwnd);
    if (!name.empty()) return name;
    if (class_name(hwnd) != kMessageBoxClass) return L"class " + class_name(hwnd);
    std::wstring texts;
    for (const std::wstring& text : box_texts(hwnd)) texts += L" " + quoted(text);
    return L"message box" + texts;
  }

  HWND control(HWND form, const std::wstring& name) const {
    for (HWND child : child_windows(form)) {
      if (ui::win32::read_window_name(child) == name) return child;
    }
    return nullptr;
  }

  // The control FORM CONTROL as it is now, or why it cannot be had.
  struct Target {
    HWND form = nullptr;
    HWND control = nullptr;
    std::wstring missing;
  };
  Target find(const std::wstring& form_name, const std::wstring& control_name) const {
    Target t;
    t.form = form(form_name);
    if (!t.form) {
      t.missing = L"window " + form_name + L" not shown (shown: " + shown_forms() + L")";
      return t;
    }
    if (control_name == L"-") return t;
    t.control = control(t.form, control_name);
    if (!t.control) t.missing = L"no control " + control_name + L" in " + form_name;
    return t;
  }

  // Waits until FORM (and CONTROL) exist; the user can only act on what is there.
  Target wait_for(const std::wstring& form_name, const std::wstring& control_name) {
    Target t;
    if (poll([&] {
          t = find(form_name, control_name);
          return t.missing.empty();
        })) {
      return t;
    }
    throw Failure{t.missing + after()};
  }

  // Why a user cannot reach the control, or the window, now; empty when both take input.
  static std::wstring unusable(const Target& t, const std::wstring& form_name,
                               const std::wstring& control_name) {
    if (!t.missing.empty()) return t.missing;
    if (!IsWindowEnabled(t.form)) return L"window " + form_name + L" is disabled";
    if (!t.control) return {};
    if (!IsWindowVisible(t.control)) return control_name + L" is hidden";
    if (!IsWindowEnabled(t.control)) return control_name + L" is disabled";
    return {};
  }

  // Waits until FORM (and CONTROL) are there and take input. The program answers the
  // user's last action in its own time (a choice enables the OK button, a closed message
  // box gives its window back): a user acts when the control can be reached, and one that
  // never can be fails the step.
  Target wait_usable(const std::wstring& form_name, const std::wstring& control_name) {
    Target t;
    std::wstring why;
    if (poll([&] {
          t = find(form_name, control_name);
          why = unusable(t, form_name, control_name);
          return why.empty();
        })) {
      return t;
    }
    throw Failure{why + after()};
  }

  // ---- commands

  void start(const Step& step) {
    std::wstring command_line = step.text;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION p{};
    if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        step.directory.c_str(), &startup, &p)) {
      throw Failure{L"cannot start " + step.text + L" in " + step.directory + L": " +
                    error_text(GetLastError())};
    }
    processes_.push_back(p);
    current_ = static_cast<int>(processes_.size()) - 1;
    // A program that ends before it waits for input (a refused start) is not stuck.
    if (WaitForInputIdle(p.hProcess, timeout_ms_) == WAIT_TIMEOUT &&
        WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) {
      throw Failure{step.text + L" did not wait for input" + after()};
    }
    observe();
  }

  void hold_mutex(const std::wstring& name, SECURITY_ATTRIBUTES* security) {
    HANDLE m = CreateMutexW(security, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (!m) throw Failure{L"cannot make mutex " + name + L": " + error_text(error)};
    mutexes_.push_back(m);
    if (error == ERROR_ALREADY_EXISTS) throw Failure{L"mutex " + name + L" exists already"};
  }

  // An application started as administrator makes its mutex with a DACL that grants other
  // processes only SYNCHRONIZE: a program of the user's own rights that creates a mutex of
  // that name gets error 5 (access denied), not 183.
  void hold_mutex_wait_only(const std::wstring& name) {
    BYTE everyone[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof(everyone);
    alignas(DWORD) BYTE acl_bytes[128];
    const auto acl = reinterpret_cast<PACL>(acl_bytes);
    SECURITY_DESCRIPTOR descriptor;
    if (!CreateWellKnownSid(WinWorldSid, nullptr, everyone, &sid_size) ||
        !InitializeAcl(acl, sizeof(acl_bytes), ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, SYNCHRONIZE, everyone) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
      throw Failure{L"cannot describe the rights of mutex " + name + L": " +
                    error_text(GetLastError())};
    }
    SECURITY_ATTRIBUTES security{sizeof(security), &descriptor, FALSE};
    hold_mutex(name, &security);
  }

  void wait_window(const std::wstring& name) { wait_for(name, L"-"); }

  void wait_caption(const std::wstring& caption) {
    if (!poll([&] {
          for (HWND hwnd : windows_of_current()) {
            if (caption_of(hwnd) == caption) return true;
          }
          return false;
        })) {
      std::wstring captions;
      for (HWND hwnd : windows_of_current()) {
        captions += (captions.empty() ? L"" : L", ") + quoted(caption_of(hwnd));
      }
      throw Failure{L"no window " + quoted(caption) + L" shown (captions: " +
                    (captions.empty() ? L"no window" : captions) + L")" + after()};
    }
  }

  // Waits for PATH to exist without looking at any window meanwhile, so that a timed phase
  // of the program runs beside an idle driver: the driver sleeps until the file system
  // reports a change below the drive's root (the file's folder may not exist yet), and
  // looks again every kFileCheckMs in case no change is reported.
  void wait_file(const std::wstring& path) {
    const HANDLE change =
        FindFirstChangeNotificationW(path.substr(0, 3).c_str(), TRUE,
                                     FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME);
    const DWORD begin = GetTickCount();
    bool found = false;
    for (;;) {
      found = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
      if (found || GetTickCount() - begin >= timeout_ms_) break;
      if (change == INVALID_HANDLE_VALUE) {
        Sleep(kFileCheckMs);
      } else if (WaitForSingleObject(change, kFileCheckMs) == WAIT_OBJECT_0) {
        FindNextChangeNotification(change);
      }
    }
    if (change != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change);
    if (!found) throw Failure{L"no file " + path + after()};
  }

  void expect_caption(const Step& step) {
    const std::wstring& name = step.words[0];
    expect(L"caption of " + name, quoted(step.text), [&] {
      HWND f = form(name);
      std::wstring text;
      if (!f) return missing(L"window " + name + L" not shown (shown: " + shown_forms() + L")");
      if (!read_text(f, text)) return missing(L"no answer from " + name);
      return value(quoted(text));
    });
  }

  void expect_text(const Step& step) {
    expect(step.words[0] + L" " + step.words[1], quoted(step.text), [&] {
      const Target t = find(step.words[0], step.words[1]);
      std::wstring text;
      if (!t.missing.empty()) return missing(t.missing);
      if (!read_text(t.control, text)) return missing(L"no answer from " + step.words[1]);
      return value(quoted(text));
    });
  }

  void expect_state(const Step& step) {
    const bool enabled = step.command == Command::expect_enabled;
    expect(step.words[0] + L" " + step.words[1] + (enabled ? L" enabled" : L" visible"),
           yes_no(step.yes), [&] {
             const Target t = find(step.words[0], step.words[1]);
             if (!t.missing.empty()) return missing(t.missing);
             HWND hwnd = t.control ? t.control : t.form;
             return value(yes_no(enabled ? IsWindowEnabled(hwnd) : IsWindowVisible(hwnd)));
           });
  }

  void expect_accessible(const Step& step) {
    std::wstring last;
    if (poll([&] {
          const Target t = find(step.words[0], step.words[1]);
          if (!t.missing.empty()) {
            last = t.missing;
            return false;
          }
          return describe_accessible(t.control, last) && matches(step.text, last);
        })) {
      return;
    }
    throw Failure{L"what a screen reader learns of " + step.words[0] + L" " + step.words[1] +
                  L": expected " + quoted(step.text) + L", found " + quoted(last) + after()};
  }

  void set_text(const Step& step) {
    const Target t = wait_usable(step.words[0], step.words[1]);
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(t.control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()),
                             SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
      throw Failure{L"no answer from " + step.words[1]};
    }
  }

  // Posted, not sent: a button that opens a modal window would not return before it closes.
  void click(const Step& step) {
    const Target t = wait_usable(step.words[0], step.words[1]);
    post(t.control, BM_CLICK, 0, 0);
  }

  // The key goes where the keyboard would send it: the control named, or the one with the
  // focus in that window ("-").
  void key(const Step& step) {
    const Target t = wait_usable(step.words[0], step.words[1]);
    HWND to = t.control;
    if (!to) {
      GUITHREADINFO info{};
      info.cbSize = sizeof(info);
      const DWORD thread = GetWindowThreadProcessId(t.form, nullptr);
      to = GetGUIThreadInfo(thread, &info) && info.hwndFocus &&
                   (info.hwndFocus == t.form || IsChild(t.form, info.hwndFocus))
               ? info.hwndFocus
               : t.form;
    }
    const UINT key = static_cast<UINT>(step.number);
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    post(to, WM_KEYDOWN, key, scan | 1);
    post(to, WM_KEYUP, key, scan | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
  }

  // Every way a user asks a window to close: Alt+F4 as typed, the system menu's Close
  // (which the close box sends too) and WM_CLOSE, as another program would send it. The
  // window must still show when the requests go out, or nothing was tried; whether it
  // closes is for the following steps to see.
  void close(const std::wstring& name) {
    const Target t = wait_usable(name, L"-");
    if (!IsWindowVisible(t.form)) throw Failure{L"window " + name + L" closed before the request"};
    const LPARAM alt = LPARAM{1} << 29;
    const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_F4, MAPVK_VK_TO_VSC)) << 16;
    post(t.form, WM_SYSKEYDOWN, VK_F4, scan | alt | 1);
    post(t.form, WM_SYSKEYUP, VK_F4, scan | alt | 1 | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    for (const auto& [message, wp] : {std::pair<UINT, WPARAM>{WM_SYSCOMMAND, SC_CLOSE},
                                      std::pair<UINT, WPARAM>{WM_CLOSE, 0}}) {
      DWORD_PTR result = 0;
      // A window that obeyed the first request may be gone before the next one.
      if (!SendMessageTimeoutW(t.form, message, wp, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                               &result) &&
          IsWindow(t.form) && IsWindowVisible(t.form)) {
        throw Failure{L"no answer from " + name};
      }
    }
  }

  std::vector<HWND> message_boxes() const {
    std::vector<HWND> boxes;
    for (HWND hwnd : windows_of_current()) {
      if (class_name(hwnd) == kMessageBoxClass) boxes.push_back(hwnd);
    }
    return boxes;
  }

  // The texts of a message box: its static controls (icon and message).
  static std::vector<std::wstring> box_texts(HWND box) {
    std::vector<std::wstring> texts;
    for (HWND child : child_windows(box)) {
      std::wstring text;
      if (_wcsicmp(class_name(child).c_str(), L"Static") == 0) {
        if (read_text(child, text) && !text.empty()) texts.push_back(text);
      }
    }
    return texts;
  }

  void wait_messagebox(const std::wstring& wanted) {
    std::wstring found;
    if (poll([&] {
          found.clear();
          for (HWND box : message_boxes()) {
            for (const std::wstring& text : box_texts(box)) {
              if (text == wanted) {
                box_ = box;
                return true;
              }
              found += (found.empty() ? L"" : L", ") + quoted(text);
            }
          }
          return false;
        })) {
      return;
    }
    throw Failure{L"message box: expected " + quoted(wanted) + L", found " +
                  (found.empty() ? L"none (shown: " + shown_forms() + L")" : found) + after()};
  }

  void expect_messagebox_caption(const std::wstring& wanted) {
    expect(L"caption of the message box", quoted(wanted), [&] {
      std::wstring text;
      if (!IsWindow(box_)) return missing(L"the message box is gone");
      if (!read_text(box_, text)) return missing(L"no answer from the message box");
      return value(quoted(text));
    });
  }

  // Which of the system's icons the message box shows, told by its picture on the screen:
  // an icon of another process cannot be drawn here, so the picture of the box's icon
  // control is compared with each system icon drawn here on the same background.
  void expect_messagebox_icon(const std::wstring& wanted) {
    expect(L"icon of the message box", wanted, [&] {
      if (!IsWindow(box_)) return missing(L"the message box is gone");
      if (!painted({box_})) return missing(L"the message box is not painted yet");
      return value(shown_icon(box_));
    });
  }

  void answer_messagebox() {
    if (!IsWindow(box_) || !IsWindowVisible(box_)) throw Failure{L"the message box is gone"};
    HWND ok = GetDlgItem(box_, IDOK);
    if (!ok) throw Failure{L"the message box has no OK button"};
    if (!IsWindowEnabled(ok)) throw Failure{L"the OK button of the message box is disabled"};
    post(ok, BM_CLICK, 0, 0);
    // The next wait must not find this box again.
    if (!poll([&] { return !IsWindow(box_) || !IsWindowVisible(box_); })) {
      throw Failure{L"the message box stays open after OK" + after()};
    }
    box_ = nullptr;
  }

  void expect_seen(const std::vector<std::wstring>& names) {
    observe();
    const std::set<std::wstring> wanted(names.begin(), names.end());
    const std::set<std::wstring>& seen = seen_[current().dwProcessId];
    if (seen == wanted) return;
    const auto list = [](const std::set<std::wstring>& windows) {
      std::wstring text;
      for (const std::wstring& w : windows) text += (text.empty() ? L"" : L" ") + w;
      return text.empty() ? L"none" : text;
    };
    throw Failure{L"windows shown: expected " + list(wanted) + L", found " + list(seen)};
  }

  void wait_exit(int code) {
    HANDLE h = current().hProcess;
    if (!poll([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; })) {
      throw Failure{L"the program is still running" + after() + L"; shown: " + shown_forms()};
    }
    DWORD exit_code = 0;
    GetExitCodeProcess(h, &exit_code);
    if (exit_code != static_cast<DWORD>(code)) {
      throw Failure{L"exit code: expected " + std::to_wstring(code) + L", found " +
                    std::to_wstring(exit_code)};
    }
  }

  // The process list holds only running processes: the family has ended when the process
  // has and none is left whose line of starters leads back to it.
  void wait_family_exit() {
    const PROCESS_INFORMATION& p = current();
    if (!poll([&] {
          return WaitForSingleObject(p.hProcess, 0) == WAIT_OBJECT_0 &&
                 families({p.dwProcessId}).size() == 1;
        })) {
      throw Failure{L"a process of the family is still running" + after() + L"; shown: " +
                    shown_forms()};
    }
  }

  void end_process() {
    HANDLE h = current().hProcess;
    TerminateProcess(h, 99);
    if (!poll([&] { return WaitForSingleObject(h, 0) == WAIT_OBJECT_0; })) {
      throw Failure{L"the program does not end" + after()};
    }
  }

  // What does not fit in FORM now: each label or push button whose text, measured by the
  // program's toolkit with the control's own font, is wider or higher than the room the
  // control has for it, and the window itself when it reaches beyond the work area. Empty
  // when everything fits.
  std::wstring misfits(HWND form) const {
    static const UINT extent_message = RegisterWindowMessageW(ui::win32::kTextExtentMessage);
    const int dpi = screen_dpi();
    std::wstring found;
    const auto add = [&](const std::wstring& what) {
      found += (found.empty() ? L"" : L"; ") + what;
    };
    for (HWND child : child_windows(form)) {
      if (GetParent(child) != form || !IsWindowVisible(child)) continue;
      const std::wstring name = ui::win32::read_window_name(child);
      const std::wstring cls = class_name(child);
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      // Labels are drawn by the program; push buttons draw their text inside an edge and
      // the focus frame, 3 pixels at 96 DPI on each side.
      int margin = 0;
      if (_wcsicmp(cls.c_str(), L"Button") == 0) {
        const LONG kind = style & BS_TYPEMASK;
        if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) continue;
        margin = MulDiv(3, dpi, 96);
      } else if (_wcsicmp(cls.c_str(), L"Static") != 0 || (style & SS_TYPEMASK) != SS_OWNERDRAW) {
        continue;
      }
      DWORD_PTR extent = 0;
      if (!SendMessageTimeoutW(form, extent_message, reinterpret_cast<WPARAM>(child), 0,
                               SMTO_ABORTIFHUNG, kSendTimeoutMs, &extent)) {
        add(L"no answer for " + name);
        continue;
      }
      RECT client{};
      GetClientRect(child, &client);
      const int width = LOWORD(extent), height = HIWORD(extent);
      const int room_width = client.right - 2 * margin, room_height = client.bottom - 2 * margin;
      if (width > room_width || height > room_height) {
        add(name + L" needs " + std::to_wstring(width) + L"x" + std::to_wstring(height) +
            L", has " + std::to_wstring(room_width) + L"x" + std::to_wstring(room_height));
      }
    }
    for (const std::wstring& misplaced : misplaced_controls(form)) add(misplaced);
    RECT area{}, window{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    GetWindowRect(form, &window);
    // A maximised window reaches beyond the work area by its frame; its controls must fit
    // its client area all the same.
    if (!IsZoomed(form) && (window.left < area.left || window.top < area.top ||
                            window.right > area.right || window.bottom > area.bottom)) {
      add(L"the window " + rect_text(window) + L" is not inside the work area " + rect_text(area));
    }
    return found;
  }

  static std::wstring rect_text(const RECT& r) {
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L" " +
           std::to_wstring(r.right - r.left) + L"x" + std::to_wstring(r.bottom - r.top);
  }

  // The visible controls of FORM that reach beyond its client area, and the push buttons
  // that overlap another button (a radio item, a group's frame), where the user cannot
  // see or click all of them.
  static std::vector<std::wstring> misplaced_controls(HWND form) {
    RECT inside{};
    GetClientRect(form, &inside);
    std::vector<std::wstring> found;
    std::vector<std::pair<HWND, RECT>> buttons;
    for (HWND child : child_windows(form)) {
      if (GetParent(child) != form || !IsWindowVisible(child)) continue;
      RECT place{};
      GetWindowRect(child, &place);
      MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&place), 2);
      const std::wstring name = ui::win32::read_window_name(child);
      if (place.left < inside.left || place.top < inside.top || place.right > inside.right ||
          place.bottom > inside.bottom) {
        found.push_back(name + L" " + rect_text(place) + L" reaches beyond the client area " +
                        rect_text(inside));
      }
      if (_wcsicmp(class_name(child).c_str(), L"Button") == 0) buttons.emplace_back(child, place);
    }
    for (const auto& [button, place] : buttons) {
      const LONG kind = GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK;
      if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) continue;
      for (const auto& [other, other_place] : buttons) {
        RECT common{};
        if (other != button && IntersectRect(&common, &place, &other_place)) {
          found.push_back(ui::win32::read_window_name(button) + L" overlaps " +
                          ui::win32::read_window_name(other));
        }
      }
    }
    return found;
  }

  static int screen_dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
  }

  // Waits until every text of the window fits, as the program may still be filling it.
  void expect_fit(const std::wstring& name) {
    std::wstring last, measured;
    if (poll([&] {
          const Target t = find(name, L"-");
          if (!t.missing.empty()) {
            // A window that closed itself meanwhile is judged by its last measurement.
            last = measured.empty() ? t.missing : measured;
            return false;
          }
          last = measured = misfits(t.form);
          return last.empty();
        })) {
      return;
    }
    throw Failure{name + L" does not fit: " + last + after()};
  }

  // What a window shows of its scale, in real pixels: its client area, the place of each
  // named control, and the room the text of each label takes.
  struct Layout {
    SIZE client{};
    std::map<std::wstring, RECT> places;
    std::map<std::wstring, SIZE> texts;
  };

  static Layout layout_of(HWND form) {
    static const UINT extent_message = RegisterWindowMessageW(ui::win32::kTextExtentMessage);
    Layout layout;
    RECT client{};
    GetClientRect(form, &client);
    layout.client = {client.right, client.bottom};
    for (HWND child : child_windows(form)) {
      const std::wstring name = ui::win32::read_window_name(child);
      if (GetParent(child) != form || !IsWindowVisible(child) || name.empty()) continue;
      RECT place{};
      GetWindowRect(child, &place);
      MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&place), 2);
      layout.places[name] = place;
      const LONG style = GetWindowLongW(child, GWL_STYLE);
      DWORD_PTR extent = 0;
      if (_wcsicmp(class_name(child).c_str(), L"Static") == 0 &&
          (style & SS_TYPEMASK) == SS_OWNERDRAW &&
          SendMessageTimeoutW(form, extent_message, reinterpret_cast<WPARAM>(child), 0,
                              SMTO_ABORTIFHUNG, kSendTimeoutMs, &extent) &&
          extent != 0) {
        layout.texts[name] = {LOWORD(extent), HIWORD(extent)};
      }
    }
    return layout;
  }

  // Sends the window what Windows sends one that moved to a monitor of another scale
  // (Wine has one scale for all monitors): the new DPI and the place it suggests, the
  // window's own grown by the factor about its middle, inside the work area as far as it
  // fits there. After a change before it, everything must have grown by it: the client
  // area and the places to the pixel (a label sized by its text keeps one edge), the
  // texts within 15 % (fonts do not grow in proportion to the DPI).
  void change_dpi(const std::wstring& name, int to) {
    const Target t = wait_for(name, L"-");
    const auto known = dpi_of_.find(t.form);
    const int from = known != dpi_of_.end() ? known->second : screen_dpi();
    const Layout before = layout_of(t.form);
    RECT window{}, area{};
    GetWindowRect(t.form, &window);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const auto span = [&](LONG low, LONG high, LONG area_low, LONG area_high) {
      const LONG length = MulDiv(high - low, to, from);
      const LONG start = (low + high - length) / 2;
      return std::max(area_low, std::min(start, area_high - length));
    };
    const LONG left = span(window.left, window.right, area.left, area.right);
    const LONG top = span(window.top, window.bottom, area.top, area.bottom);
    RECT suggested{left, top, left + MulDiv(window.right - window.left, to, from),
                   top + MulDiv(window.bottom - window.top, to, from)};
    // The message carries a pointer, which the system passes on to another process as it
    // is: the place goes into the program's memory first, as Windows' own would be.
    const RemoteCopy remote(process_of(t.form), &suggested, sizeof(suggested));
    if (!remote.problem.empty()) throw Failure{remote.problem};
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(t.form, WM_DPICHANGED, MAKEWPARAM(to, to),
                             reinterpret_cast<LPARAM>(remote.address), SMTO_ABORTIFHUNG,
                             kSendTimeoutMs, &result)) {
      throw Failure{L"no answer from " + name};
    }
    dpi_of_[t.form] = to;
    // The scale a window had before its first change is not known here: it may have been
    // drawn smaller to fit the screen.
    if (known == dpi_of_.end()) return;
    const Layout after = layout_of(t.form);
    std::wstring wrong;
    const auto add = [&](const std::wstring& what) {
      wrong += (wrong.empty() ? L"" : L"; ") + what;
    };
    const auto grown = [&](LONG was, LONG is) { return std::abs(MulDiv(was, to, from) - is) <= 1; };
    const auto size_text = [](LONG cx, LONG cy) {
      return std::to_wstring(cx) + L"x" + std::to_wstring(cy);
    };
    if (!grown(before.client.cx, after.client.cx) || !grown(before.client.cy, after.client.cy)) {
      add(L"client area " + size_text(after.client.cx, after.client.cy) + L" after " +
          size_text(before.client.cx, before.client.cy));
    }
    for (const auto& [control, was] : before.places) {
      const auto is = after.places.find(control);
      if (is == after.places.end()) {
        add(control + L" is gone");
      } else if (!grown(was.top, is->second.top) || !grown(was.bottom, is->second.bottom) ||
                 (!grown(was.left, is->second.left) && !grown(was.right, is->second.right))) {
        add(control + L" at " + rect_text(is->second) + L" after " + rect_text(was));
      }
    }
    for (const auto& [control, was] : before.texts) {
      const auto is = after.texts.find(control);
      const double wanted = static_cast<double>(was.cx) * to / from;
      if (is == after.texts.end() || std::abs(is->second.cx - wanted) > wanted * 0.15 + 1) {
        add(L"the text of " + control + L" takes " +
            (is == after.texts.end() ? L"no room" : std::to_wstring(is->second.cx) + L" pixels") +
            L" after " + std::to_wstring(was.cx));
      }
    }
    if (!wrong.empty()) {
      throw Failure{name + L" did not take the scale of " + std::to_wstring(to) + L" DPI: " +
                    wrong};
    }
  }

  // A screenshot is taken outside Wine: the request file names it, and its disappearance
  // says that it has been taken. The program's windows are first fully painted, then their
  // threads are held until the picture is taken, so that neither a timer (the end picture
  // closes itself after two seconds) nor anything else changes them on a busy machine.
  void snap(const std::wstring& name) {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"WXDRIVE_SNAP_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // Whatever the program was asked before is handled first.
    const std::vector<HWND> shown = windows_of_current();
    for (HWND hwnd : shown) {
      DWORD_PTR result = 0;
      SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    }
    if (!poll([&] { return painted(shown); })) {
      throw Failure{L"the windows were not painted for the screenshot " + name + after()};
    }
    const HeldThreads held(shown);
    if (!held.problem.empty()) throw Failure{held.problem + L" for the screenshot " + name};
    for (HWND hwnd : shown) {
      if (!IsWindowVisible(hwnd)) throw Failure{describe(hwnd) + L" closed before the screenshot"};
    }
    const std::wstring path = std::wstring(folder, length) + L"\\" + name + L".request";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      throw Failure{L"cannot write " + path + L": " + error_text(GetLastError())};
    }
    const std::string bytes = utf8(name);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (!poll([&] { return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES; })) {
      throw Failure{L"nobody took the screenshot " + name + after()};
    }
  }

  // Whether no window (nor any of its controls) waits to be painted.
  static bool painted(const std::vector<HWND>& windows) {
    for (HWND hwnd : windows) {
      if (IsWindow(hwnd) && GetUpdateRect(hwnd, nullptr, FALSE)) return false;
      for (HWND child : child_windows(hwnd)) {
        if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE)) return false;
      }
    }
    return true;
  }

  // A copy of some bytes in another process's memory, for as long as this lives.
  class RemoteCopy {
   public:
    RemoteCopy(DWORD pid, const void* bytes, SIZE_T size)
        : process_(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid)) {
      if (process_) {
        address = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
      }
      if (!address || !WriteProcessMemory(process_, address, bytes, size, nullptr)) {
        problem = L"cannot write into process " + std::to_wstring(pid) + L": " +
                  error_text(GetLastError());
      }
    }
    ~RemoteCopy() {
      if (address) VirtualFreeEx(process_, address, 0, MEM_RELEASE);
      if (process_) CloseHandle(process_);
    }
    RemoteCopy(const RemoteCopy&) = delete;
    RemoteCopy& operator=(const RemoteCopy&) = delete;

    void* address = nullptr;
    std::wstring problem;  // empty when the copy is there

   private:
    HANDLE process_;
  };

  // The threads that own the given windows, suspended for as long as this lives.
  class HeldThreads {
   public:
    explicit HeldThreads(const std::vector<HWND>& windows) {
      std::set<DWORD> ids;
      for (HWND hwnd : windows) ids.insert(GetWindowThreadProcessId(hwnd, nullptr));
      for (DWORD id : ids) {
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
        if (thread == nullptr || SuspendThread(thread) == static_cast<DWORD>(-1)) {
          problem = L"cannot hold thread " + std::to_wstring(id) + L": " +
                    error_text(GetLastError());
          if (thread != nullptr) CloseHandle(thread);
          continue;
        }
        threads_.push_back(thread);
      }
    }
    ~HeldThreads() {
      for (HANDLE thread : threads_) {
        ResumeThread(thread);
        CloseHandle(thread);
      }
    }
    HeldThreads(const HeldThreads&) = delete;
    HeldThreads& operator=(const HeldThreads&) = delete;

    std::wstring problem;  // empty when every thread is held

   private:
    std::vector<HANDLE> threads_;
  };

  std::vector<PROCESS_INFORMATION> processes_;
  int current_ = -1;
  std::vector<HANDLE> mutexes_;
  std::map<DWORD, std::set<std::wstring>> seen_;  // process id: windows, "" for message boxes
  mutable std::map<DWORD, DWORD> root_of_;        // process id: its started process, or 0
  std::map<HWND, std::size_t> visible_;  // at the last look: window, its place in sequence_
  std::vector<std::wstring> sequence_;               // every window as it appeared
  HWND box_ = nullptr;                            // the message box last waited for
  std::map<HWND, int> dpi_of_;                    // the DPI change-dpi last gave a window
  DWORD timeout_ms_ = 30000;
  DWORD poll_ms_ = kPollMs;
};

bool read_file(const std::wstring& path, std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof(buffer), &got, nullptr)) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return ok;
}

// The performance counter, not the tick count: the step times are read by the benches, and
// under Wine the tick count can stand still for 16 ms.
double now_seconds() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::wstring seconds_since(double begin) {
  wchar_t text[32];
  swprintf(text, 32, L"%.3f s", now_seconds() - begin);
  return text;
}

}  // namespace

int run(const std::wstring& script_path) {
  std::string bytes;
  if (!read_file(script_path, bytes)) {
    print(L"wxdrive: cannot read " + script_path + L": " + error_text(GetLastError()));
    return 2;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  std::vector<Step> steps;
  try {
    steps = parse_script(from_utf8(bytes));
  } catch (const ScriptError& e) {
    print(script_path + L":" + std::to_wstring(e.line) + L": " + e.message);
    return 2;
  }

  Driver driver;
  const double begin = now_seconds();
  const Step* step = nullptr;
  try {
    for (const Step& s : steps) {
      step = &s;
      const double step_begin = now_seconds();
      driver.run(s);
      print(L"  ok  " + std::to_wstring(s.line) + L": " + s.source + L"  [" +
            seconds_since(step_begin) + L"]");
    }
    step = nullptr;
    driver.finish();
  } catch (const Failure& f) {
    driver.stop_processes();
    driver.write_sequence();
    print(L"FAIL  " + (step ? std::to_wstring(step->line) + L": " + step->source : L"end") +
          L"\n      " + f.message);
    return 1;
  }
  driver.write_sequence();
  print(L"passed " + script_path + L" in " + seconds_since(begin));
  return 0;
}

}  // namespace wxdrive

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    wxdrive::print(L"usage: wxdrive SCRIPT");
    return 2;
  }
  // Sizes and places of the program's windows in real pixels, as the program sees them.
  SetProcessDPIAware();
  // Screen readers ask the program's windows through COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  return wxdrive::run(argv[1]);
}
