// The application object of the form toolkit: the title, processing pending window
// messages, the screen cursor and the plain message box. The windows and controls
// themselves join this header's companions as the toolkit grows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

void set_application_title(std::string_view title);  // code page 1252
std::string application_title();

// Handles every window message that is waiting, then returns; timers and clicks that are
// due run inside this call.
void process_pending_messages();

// Sleeps until a window message arrives or `timeout_ms` milliseconds have passed, and
// handles nothing itself. A wait loop calls it between passes of process_pending_messages,
// so that it neither spins the processor nor keeps the window system busy.
void wait_for_messages(std::uint32_t timeout_ms);

enum class Cursor { arrow, hourglass };
void set_screen_cursor(Cursor cursor);
Cursor screen_cursor();

// The plain message box: the text and an OK button; the caption is the application title
// unless one is given. A message that something failed wears the system's error icon.
// Returns when the user has closed it.
enum class MessageIcon { none, error };
void message_box(std::string_view text);
void message_box(std::string_view text, std::string_view caption,
                 MessageIcon icon = MessageIcon::none);

}  // namespace ui
