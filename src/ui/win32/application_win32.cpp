#include "text/cp1252.h"
#include "ui/application.h"
#include "ui/win32/win32_ui.h"

namespace ui {

namespace {
std::string title;
Cursor cursor = Cursor::arrow;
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
    // The same key rules as in the loops of the forms: Enter and Escape reach the form.
    win32::dispatch(msg);
  }
}

void wait_for_messages(std::uint32_t timeout_ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD waited = GetTickCount() - start;
    if (waited >= timeout_ms) return;
    // MWMO_INPUTAVAILABLE: a message that came after the caller's last pass, before this
    // call, ends the sleep too instead of waiting for the next one.
    if (MsgWaitForMultipleObjectsEx(0, nullptr, timeout_ms - waited, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE) == WAIT_TIMEOUT) {
      return;
    }
    // The wait also ends for events that the window system handles itself and that leave
    // no message behind (under Wine the display's, which may come a while after a window
    // closed): then it sleeps on through the rest of its time.
    if (HIWORD(GetQueueStatus(QS_ALLINPUT)) != 0) return;
  }
}

void set_screen_cursor(Cursor c) {
  cursor = c;
  // The forms answer WM_SETCURSOR with this cursor; this shows it before the mouse moves.
  SetCursor(LoadCursorW(nullptr, c == Cursor::hourglass ? IDC_WAIT : IDC_ARROW));
}

Cursor screen_cursor() { return cursor; }

void message_box(std::string_view text) { message_box(text, title); }

void message_box(std::string_view text, std::string_view caption, MessageIcon icon) {
  MessageBoxW(GetActiveWindow(), cp1252::to_wide(text).c_str(), cp1252::to_wide(caption).c_str(),
              MB_OK | MB_TASKMODAL | (icon == MessageIcon::error ? MB_ICONERROR : 0));
}

}  // namespace ui
