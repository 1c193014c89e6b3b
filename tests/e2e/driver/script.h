// The scenario scripts of wxdrive: one command per line, `#` starts a comment line.
//
// A command is a name, a fixed number of words, and for some commands a text: the rest of
// the line with its outer blanks cut off, or a quoted text ("D   ", "" for an empty one;
// \", \\, \n and \r inside). Everything is checked before the first step runs, so a
// mistake in a script never leaves half a scenario behind.
//
// The expect- commands wait until the program shows what they expect (the program answers
// on its own time); click, set-text, key and close wait likewise until the control and its
// window take input, and fail on a control that stays hidden or disabled, or in a window
// that stays disabled, as a user could not reach it. expect-seen writes a message box as
// "messagebox".
#pragma once

#include <string>
#include <vector>

namespace wxdrive {

enum class Command {
  start,                      // start EXE [ARGS] in DIR
  process,                    // process N: later commands act on the N-th started process
  hold_mutex,                 // hold-mutex NAME
  hold_mutex_wait_only,       // hold-mutex-wait-only NAME: with rights that let every other
                              // process only wait on it, as a program started as
                              // administrator holds its mutex
  timeout,                    // timeout SECONDS: the bound of every following wait
  poll_ms,                    // poll-ms MS: the time between two looks of every following wait
  wait_window,                // wait-window FORM
  wait_caption,               // wait-caption TEXT: a shown window with that caption (for
                              // programs whose windows carry no names)
  wait_file,                  // wait-file PATH: the file exists; the windows are not looked
                              // at meanwhile
  expect_caption,             // expect-caption FORM TEXT
  expect_text,                // expect-text FORM CONTROL TEXT
  expect_enabled,             // expect-enabled FORM CONTROL|- yes|no
  expect_visible,             // expect-visible FORM CONTROL|- yes|no
  set_text,                   // set-text FORM CONTROL TEXT
  click,                      // click FORM CONTROL
  key,                        // key FORM CONTROL|- KEY
  close,                      // close FORM: Alt+F4, the system menu's Close and WM_CLOSE
  wait_messagebox,            // wait-messagebox TEXT
  expect_messagebox_caption,  // expect-messagebox-caption TEXT
  expect_messagebox_icon,     // expect-messagebox-icon error|warning|information|question|none
  answer_messagebox,          // answer-messagebox
  expect_seen,                // expect-seen WINDOW...: all the process has shown so far
  wait_exit,                  // wait-exit CODE
  wait_family_exit,           // wait-family-exit: the process and every process it started,
                              // and they in turn, have ended (a launcher's setup runs on
                              // when the launcher is killed)
  end_process,                // end-process: ends the current process and waits for its end
  snap,                       // snap NAME
  change_dpi,                 // change-dpi FORM DPI: tells the window it is now on a monitor
                              // of that DPI, as Windows does (WM_DPICHANGED); from its second
                              // change on, checks that it took the new scale: its client
                              // area, its controls' places and its labels' texts grew or
                              // shrank by the factor from the DPI of the change before
  expect_accessible,          // expect-accessible FORM CONTROL TEXT: what a screen reader
                              // learns of the control (accessible.h); * in TEXT stands for
                              // any characters
  expect_fit,                 // expect-fit FORM: every text fits its control, every control
                              // the client area, the window the work area, and no push
                              // button overlaps another button
};

struct Step {
  int line = 0;
  std::wstring source;  // the line as written, for messages
  Command command{};
  std::vector<std::wstring> words;  // FORM, CONTROL, ... as written; "-" for the form itself
  std::wstring text;                // the text argument; for start the command line
  std::wstring directory;           // start: the current directory of the new process
  int number = 0;                   // process, timeout, poll-ms, wait-exit; key: the virtual key
  bool yes = false;                 // expect-enabled, expect-visible
};

struct ScriptError {
  int line;
  std::wstring message;
};

// Reads a whole script; throws ScriptError on the first line that is not a valid command.
std::vector<Step> parse_script(const std::wstring& script);

// "Return", "Escape", "F1", ... or a single letter or digit; 0 when unknown.
int virtual_key(const std::wstring& name);

// A text as a script writes it, quoted, so that blanks at the ends can be seen.
std::wstring quoted(const std::wstring& text);

// Whether `text` is `pattern`, where each * of the pattern stands for any characters.
bool matches(const std::wstring& pattern, const std::wstring& text);

}  // namespace wxdrive
