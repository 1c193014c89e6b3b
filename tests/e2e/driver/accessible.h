// What a screen reader learns of a window through Active Accessibility, as one line of
// text that a scenario can expect.
#pragma once

#include <windows.h>

#include <string>

namespace wxdrive {

// The object Windows gives for the window's client area (AccessibleObjectFromWindow), as
//   ROLE "NAME" "VALUE" STATES (selection N, focus N): CHILD; CHILD; ...
// ROLE is list, item, text, button, ... or "role N"; NAME and VALUE only where there are
// ones; STATES are those of "selected focused unavailable offscreen" that hold; the
// parenthesis tells the children that get_accSelection and get_accFocus name, where they
// name one; each CHILD is described the same way, without children of its own. False, with
// the reason in `description`, where no object can be had. COM must be started.
bool describe_accessible(HWND window, std::wstring& description);

}  // namespace wxdrive
