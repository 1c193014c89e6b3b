/*
 * Turns the text of a test script into a list of steps, and offers the key lookup, quoting and
 * wildcard match that go with it. parse_script cuts the text into lines; parse_line looks up the
 * command in kSyntax, takes the words and the tail that its row asks for through a LineReader, and
 * checks the values. check_order then looks at all steps together. A mistake in the script is
 * thrown as a ScriptError with its line number, so the caller gets either the whole list or none
 * of it.
 */
#include "script.h"

#include <windows.h>

#include <string_view>

namespace wxdrive {

namespace {

// What may follow the fixed words of a command: nothing, one text, a program with its folder, or
// any number of further words.
enum class Tail { none, text, start, words };

struct Syntax {
  std::wstring_view name;
  Command command;
  // Words that must be there before the tail. parse_line reads step.words by index on the strength
  // of this count, so lowering it for a command can make those reads go out of range.
  int words;
  Tail tail;
  std::wstring_view usage;
};

// A new command needs a row here, and a case in parse_line if its words have to be checked. Names
// are compared whole, so hold-mutex and hold-mutex-wait-only do not get in each other's way.
constexpr Syntax kSyntax[] = {
    {L"start", Command::start, 0, Tail::start, L"start EXE [ARGS] in DIR"},
    {L"process", Command::process, 1, Tail::none, L"process N"},
    {L"hold-mutex", Command::hold_mutex, 1, Tail::none, L"hold-mutex NAME"},
    {L"hold-mutex-wait-only", Command::hold_mutex_wait_only, 1, Tail::none,
     L"hold-mutex-wait-only NAME"},
    {L"timeout", Command::timeout, 1, Tail::none, L"timeout SECONDS"},
    {L"poll-ms", Command::poll_ms, 1, Tail::none, L"poll-ms MS"},
    {L"wait-window", Command::wait_window, 1, Tail::none, L"wait-window FORM"},
    {L"wait-caption", Command::wait_caption, 0, Tail::text, L"wait-caption TEXT"},
    {L"wait-file", Command::wait_file, 0, Tail::text, L"wait-file PATH"},
    {L"expect-caption", Command::expect_caption, 1, Tail::text, L"expect-caption FORM TEXT"},
    {L"expect-text", Command::expect_text, 2, Tail::text, L"expect-text FORM CONTROL TEXT"},
    {L"expect-enabled", Command::expect_enabled, 3, Tail::none,
     L"expect-enabled FORM CONTROL|- yes|no"},
    {L"expect-visible", Command::expect_visible, 3, Tail::none,
     L"expect-visible FORM CONTROL|- yes|no"},
    {L"set-text", Command::set_text, 2, Tail::text, L"set-text FORM CONTROL TEXT"},
    {L"click", Command::click, 2, Tail::none, L"click FORM CONTROL"},
    {L"key", Command::key, 3, Tail::none, L"key FORM CONTROL|- KEY"},
    {L"close", Command::close, 1, Tail::none, L"close FORM"},
    {L"wait-messagebox", Command::wait_messagebox, 0, Tail::text, L"wait-messagebox TEXT"},
    {L"expect-messagebox-caption", Command::expect_messagebox_caption, 0, Tail::text,
     L"expect-messagebox-caption TEXT"},
    {L"expect-messagebox-icon", Command::expect_messagebox_icon, 1, Tail::none,
     L"expect-messagebox-icon error|warning|information|question|none"},
    {L"answer-messagebox", Command::answer_messagebox, 0, Tail::none, L"answer-messagebox"},
    {L"expect-seen", Command::expect_seen, 1, Tail::words, L"expect-seen WINDOW..."},
    {L"wait-exit", Command::wait_exit, 1, Tail::none, L"wait-exit CODE"},
    {L"wait-family-exit", Command::wait_family_exit, 0, Tail::none, L"wait-family-exit"},
    {L"end-process", Command::end_process, 0, Tail::none, L"end-process"},
    {L"snap", Command::snap, 1, Tail::none, L"snap NAME"},
    {L"change-dpi", Command::change_dpi, 2, Tail::none, L"change-dpi FORM DPI"},
    {L"expect-accessible", Command::expect_accessible, 2, Tail::text,
     L"expect-accessible FORM CONTROL TEXT"},
    {L"expect-fit", Command::expect_fit, 1, Tail::none, L"expect-fit FORM"},
};

struct KeyName {
  std::wstring_view name;
  int key;
};
// Only the keys with names; letters and digits are handled by virtual_key. Upper and lower case
// count.
constexpr KeyName kKeys[] = {
    {L"Return", VK_RETURN}, {L"Escape", VK_ESCAPE}, {L"Tab", VK_TAB},   {L"Space", VK_SPACE},
    {L"Up", VK_UP},         {L"Down", VK_DOWN},     {L"Left", VK_LEFT}, {L"Right", VK_RIGHT},
    {L"F1", VK_F1},         {L"F2", VK_F2},         {L"F3", VK_F3},     {L"F4", VK_F4},
    {L"F5", VK_F5},         {L"F6", VK_F6},         {L"F7", VK_F7},     {L"F8", VK_F8},
    {L"F9", VK_F9},         {L"F10", VK_F10},       {L"F11", VK_F11},   {L"F12", VK_F12},
};

bool blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Reads the line piece by piece; every error names what was wrong.
class LineReader {
 public:
  // Keeps only a view, so the characters of the line must outlive the reader.
  LineReader(std::wstring_view line, int number) : line_(line), number_(number) {}

  // Gives an empty string at the end of the line, which callers take as a missing word or as the
  // end of a list.
  std::wstring word() {
    skip_blanks();
    const std::size_t start = pos_;
    while (pos_ < line_.size() && !blank(line_[pos_])) ++pos_;
    return std::wstring(line_.substr(start, pos_ - start));
  }

  // Takes everything that is left without the blanks around it; after this the reader is at its
  // end.
  std::wstring rest() {
    skip_blanks();
    std::size_t end = line_.size();
    while (end > pos_ && blank(line_[end - 1])) --end;
    std::wstring r(line_.substr(pos_, end - pos_));
    pos_ = line_.size();
    return r;
  }

  // The text argument: quoted exactly, or the rest of the line.
  std::wstring text() {
    skip_blanks();
    if (pos_ == line_.size()) fail(L"a text is missing (write \"\" for an empty one)");
    // Without quotes a backslash is an ordinary character: M:\new stays as it is, while in quotes
    // it has to be written "M:\\new".
    if (line_[pos_] != L'"') return rest();
    std::wstring out;
    for (++pos_; pos_ < line_.size(); ++pos_) {
      wchar_t c = line_[pos_];
      if (c == L'"') {
        ++pos_;
        // Only blanks may follow. Without this check the text after a quote that was not escaped
        // would be lost unnoticed.
        if (!rest().empty()) fail(L"something follows the closing quote");
        return out;
      }
      if (c == L'\\') {
        // A backslash as the last character leaves the loop and is reported as a missing closing
        // quote.
        if (++pos_ == line_.size()) break;
        c = line_[pos_];
        if (c == L'n') {
          c = L'\n';
        } else if (c == L'r') {
          c = L'\r';
        } else if (c != L'"' && c != L'\\') {
          fail(L"only \\\", \\\\, \\n and \\r may follow a backslash");
        }
      }
      out += c;
    }
    fail(L"the closing quote is missing");
    // Not reached, because fail throws.
    return out;
  }

  [[noreturn]] void fail(const std::wstring& why) const { throw ScriptError{number_, why}; }

 private:
  void skip_blanks() {
    while (pos_ < line_.size() && blank(line_[pos_])) ++pos_;
  }
  std::wstring_view line_;
  std::size_t pos_ = 0;
  int number_;
};

int whole_number(const std::wstring& word, const LineReader& reader) {
  // Nine digits at most keep the value at 999999999 or below, so the sum in the loop cannot
  // overflow an int. A sign is refused as well.
  if (word.empty() || word.size() > 9) reader.fail(L"\"" + word + L"\" is no number");
  int value = 0;
  for (wchar_t c : word) {
    if (c < L'0' || c > L'9') reader.fail(L"\"" + word + L"\" is no number");
    value = value * 10 + (c - L'0');
  }
  return value;
}

// "M:\setup.exe /x in M:\" splits at the last " in ".
void split_start(Step& step, const std::wstring& rest, const LineReader& reader) {
  const std::wstring separator = L" in ";
  // The last separator counts: "a in b in M:\" gives the program part "a in b" and the folder M:\.
  // The folder itself therefore cannot contain " in ".
  const std::size_t at = rest.rfind(separator);
  if (at == std::wstring::npos || at == 0) reader.fail(L"write: start EXE [ARGS] in DIR");
  step.text = rest.substr(0, at);
  step.directory = rest.substr(at + separator.size());
  while (!step.directory.empty() && blank(step.directory.front())) step.directory.erase(0, 1);
  if (step.directory.empty()) reader.fail(L"the folder after \"in\" is missing");
}

Step parse_line(std::wstring_view line, int number) {
  LineReader reader(line, number);
  const std::wstring name = reader.word();
  const Syntax* syntax = nullptr;
  for (const Syntax& s : kSyntax) {
    if (s.name == name) syntax = &s;
  }
  if (!syntax) reader.fail(L"unknown command \"" + name + L"\"");

  Step step;
  step.line = number;
  // The line without its indentation, which parse_script has already taken off.
  step.source = std::wstring(line);
  step.command = syntax->command;
  // Ends in fail and so throws; the code after a call can rely on the condition that was checked.
  const auto usage = [&] { reader.fail(L"write: " + std::wstring(syntax->usage)); };
  for (int i = 0; i < syntax->words; ++i) {
    step.words.push_back(reader.word());
    if (step.words.back().empty()) usage();
  }
  if (syntax->tail == Tail::text) step.text = reader.text();
  if (syntax->tail == Tail::start) split_start(step, reader.rest(), reader);
  if (syntax->tail == Tail::words) {
    // The further words join the fixed one in the same list: "expect-seen A B C" gives A from the
    // loop above, and B and C here.
    for (std::wstring w = reader.word(); !w.empty(); w = reader.word()) step.words.push_back(w);
  }
  if (syntax->tail == Tail::none && !reader.rest().empty()) usage();

  switch (step.command) {
    case Command::process:
    case Command::timeout:
    case Command::poll_ms:
    case Command::wait_exit:
      step.number = whole_number(step.words[0], reader);
      // An exit code of 0 is an ordinary result to wait for. The other three numbers must be at
      // least 1.
      if (step.command != Command::wait_exit && step.number == 0) usage();
      break;
    case Command::change_dpi:
      step.number = whole_number(step.words[1], reader);
      // Half to five times the 96 DPI that Windows takes as 100 percent.
      if (step.number < 48 || step.number > 480) reader.fail(L"a DPI from 48 to 480, please");
      break;
    case Command::expect_enabled:
    case Command::expect_visible:
      // Must be checked before the next line, which would take any other word for a no.
      if (step.words[2] != L"yes" && step.words[2] != L"no") usage();
      step.yes = step.words[2] == L"yes";
      break;
    case Command::expect_text:
    case Command::expect_accessible:
    case Command::set_text:
    case Command::click:
      // The "-" in place of a control is left to expect-enabled, expect-visible and key.
      if (step.words[1] == L"-") reader.fail(L"this command needs a control, not \"-\"");
      break;
    case Command::expect_messagebox_icon: {
      const std::wstring& icon = step.words[0];
      if (icon != L"error" && icon != L"warning" && icon != L"information" && icon != L"question" &&
          icon != L"none") {
        usage();
      }
      break;
    }
    case Command::key:
      step.number = virtual_key(step.words[2]);
      // virtual_key returns 0 for a name it does not know, and no key in the table has that code.
      if (step.number == 0) reader.fail(L"unknown key \"" + step.words[2] + L"\"");
      break;
    default:
      break;
  }
  return step;
}

// The things a line can only be judged on together with the lines before it.
void check_order(const std::vector<Step>& steps) {
  // Counts the start lines read so far, so a step can refer only to processes started above it.
  // After a single start, "process 2" is an error.
  int started = 0;
  bool box_awaited = false;
  for (const Step& step : steps) {
    switch (step.command) {
      case Command::start:
        ++started;
        break;
      case Command::process:
        if (step.number > started) {
          throw ScriptError{step.line, L"only " + std::to_wstring(started) +
                                           L" processes are started before this line"};
        }
        break;
      // These may stand before the first start. A command that is not listed in this switch falls
      // under the default and needs a started process.
      case Command::hold_mutex:
      case Command::hold_mutex_wait_only:
      case Command::timeout:
      case Command::poll_ms:
      case Command::snap:
        break;
      default:
        if (started == 0) throw ScriptError{step.line, L"no process is started before this line"};
        break;
    }
    // One wait-messagebox allows any number of caption and icon checks until answer-messagebox
    // closes it; a second answer needs a new wait. The flag is cleared after the check, or the
    // answer would refuse itself.
    if (step.command == Command::wait_messagebox) box_awaited = true;
    if ((step.command == Command::answer_messagebox ||
         step.command == Command::expect_messagebox_caption ||
         step.command == Command::expect_messagebox_icon) &&
        !box_awaited) {
      throw ScriptError{step.line, L"no wait-messagebox before this line"};
    }
    if (step.command == Command::answer_messagebox) box_awaited = false;
  }
}

}  // namespace

std::vector<Step> parse_script(const std::wstring& script) {
  std::vector<Step> steps;
  std::size_t start = 0;
  // The <= lets an empty script, or the empty piece after a final line break, pass as one blank
  // line. After that, start is size + 1 and the loop ends.
  for (int number = 1; start <= script.size(); ++number) {
    std::size_t end = script.find(L'\n', start);
    if (end == std::wstring::npos) end = script.size();
    // A view into the script; parse_line copies what it keeps, so the steps do not depend on the
    // script afterwards.
    std::wstring_view line(script.data() + start, end - start);
    if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
    // Has to come before the continue below, or a blank line or a comment would be read forever.
    start = end + 1;

    std::size_t first = 0;
    while (first < line.size() && blank(line[first])) ++first;
    // A # starts a comment only at the beginning of a line; further on it belongs to the command.
    if (first == line.size() || line[first] == L'#') continue;
    // The number counts blank lines and comments too, so it agrees with what an editor shows.
    steps.push_back(parse_line(line.substr(first), number));
  }
  check_order(steps);
  return steps;
}

int virtual_key(const std::wstring& name) {
  for (const KeyName& k : kKeys) {
    if (k.name == name) return k.key;
  }
  // For A to Z and 0 to 9 the virtual key code equals the character code. Small letters are
  // refused, as their character codes belong to other keys.
  if (name.size() == 1 &&
      ((name[0] >= L'A' && name[0] <= L'Z') || (name[0] >= L'0' && name[0] <= L'9'))) {
    return name[0];
  }
  return 0;
}

// The reverse of LineReader::text: what it returns can be put into a script and is read back as
// the same text. A quote, a backslash and the two line break characters are escaped; a tab stays
// as it is.
std::wstring quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') out += L'\\';
    if (c == L'\r') {
      out += L"\\r";
    } else if (c == L'\n') {
      out += L"\\n";
    } else {
      out += c;
    }
  }
  return out + L"\"";
}

// The pattern must cover the whole text, and each * stands for any run of characters, even none.
// With "*ab" and "aab" the first try fails at the second a; the * then takes one character, and
// "ab" fits the rest.
bool matches(const std::wstring& pattern, const std::wstring& text) {
  // The last * seen and where the text stood then: a mismatch after it lets that *
  // take one character more.
  std::size_t p = 0, t = 0, star = std::wstring::npos, star_text = 0;
  while (t < text.size()) {
    // Tested before the plain comparison, so a * in the pattern is a wildcard even where the text
    // has a * too.
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      star_text = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::wstring::npos) {
      // Going back to the last * is enough: an earlier one that took more would only leave less
      // text for the rest.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') ++p;
  // Anything left of the pattern now means that the text was too short: "abc" does not match "ab",
  // but "ab*" does.
  return p == pattern.size();
}

}  // namespace wxdrive
