#include <windows.h>

#include "common/cp1252.h"
#include "ui/application.h"

namespace ui {

namespace {
std::string title;
Cursor cursor = Cursor::arrow;

std::wstring wide(std::string_view text) {
  const std::u16string w = cp1252::to_utf16(text);
  return std::wstring(w.begin(), w.end());
}
}  // namespace

void set_application_title(std::string_view t) { title = t; }
std::string application_title() { return title; }

void process_pending_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave the quit request for the main message loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void set_screen_cursor(Cursor c) {
  cursor = c;
  SetCursor(LoadCursorW(nullptr, c == Cursor::hourglass ? IDC_WAIT : IDC_ARROW));
}

Cursor screen_cursor() { return cursor; }

void message_box(std::string_view text) { message_box(text, title); }

void message_box(std::string_view text, std::string_view caption) {
  MessageBoxW(GetActiveWindow(), wide(text).c_str(), wide(caption).c_str(), MB_OK | MB_TASKMODAL);
}

}  // namespace ui
