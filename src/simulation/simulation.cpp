#include "simulation/simulation.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>
#include <system_error>

#include "common/zustand.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/sicherung.h"
#include "installer/setupunit.h"
#include "platform/drives/files.h"
#include "platform/drives/files_posix.h"
#include "platform/host/host_files.h"
#include "platform/process_virtual.h"
#include "text/cp1252.h"
#include "ui/headless/headless.h"
#include "ui/headless/robot.h"

namespace simulation {

namespace fs = std::filesystem;

namespace {

// The name a plain message box has in the list of what the user saw.
constexpr std::string_view kMessageBox = "messagebox";
// The windows that show a numbered message: the number closes their caption, "Hinweis  (32)".
constexpr std::string_view kMeldungsfenster[] = {"infofrm", "fragefrm"};

// The host folder of a scratch drive.
fs::path drive(const fs::path& scratch, char letter) { return scratch / std::string(1, letter); }

std::optional<int> message_number(std::string_view window, std::string_view caption) {
  if (std::find(std::begin(kMeldungsfenster), std::end(kMeldungsfenster), window) ==
          std::end(kMeldungsfenster) ||
      !caption.ends_with(')')) {
    return std::nullopt;
  }
  const std::size_t open = caption.rfind('(');
  if (open == std::string_view::npos) return std::nullopt;
  int number = 0;
  const char* first = caption.data() + open + 1;
  const char* last = caption.data() + caption.size() - 1;
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

// An answer names a button that the window it answers does not have.
struct AnswerRefused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "infofrm has no button button_nein; its buttons: button_ok button_esc button_Hilfe".
std::string no_such_button(const ui::Form& form, const std::string& button) {
  std::string buttons;
  for (ui::Control* control : form.controls()) {
    if (ui::as_button(control)) buttons += " " + control->name();
  }
  if (buttons.empty()) return form.name() + " has no buttons";
  return form.name() + " has no button " + button + "; its buttons:" + buttons;
}

// Watches the run as the user sees it and answers for the user.
class Zuschauer {
 public:
  Zuschauer(Result& result, const std::map<std::string, std::string>& answers)
      : result_(result), answers_(answers) {}

  void act(ui::Form& form) {
    plain_messages();
    Event& e = result_.events.emplace_back();
    e.window = form.name();
    e.caption = cp1252::to_utf8(form.caption());
    e.number = message_number(form.name(), form.caption());
    if (e.number) e.text = cp1252::to_utf8(ui::robot::text(form, "Label1"));
    if (e.number == weiherix::kErfolgsmeldung) success_shown_ = true;
    answer(form);
  }

  // The plain message boxes shown since the last window; they do not wait in the headless
  // toolkit, so they are taken in order whenever a window comes or the run ends.
  void plain_messages() {
    const auto& boxes = ui::headless::message_boxes();
    for (; boxes_seen_ < boxes.size(); ++boxes_seen_) {
      result_.events.push_back({std::string(kMessageBox), cp1252::to_utf8(boxes[boxes_seen_].caption),
                                std::nullopt, cp1252::to_utf8(boxes[boxes_seen_].text)});
    }
  }

  bool success_shown() const { return success_shown_; }

  // The answers whose window never showed.
  std::vector<std::string> unused_answers() const {
    std::vector<std::string> unused;
    for (const auto& [window, button] : answers_) {
      if (!answered_.contains(window)) unused.push_back(window + "=" + button);
    }
    return unused;
  }

 private:
  void answer(ui::Form& form) {
    const auto it = answers_.find(form.name());
    if (it != answers_.end()) answered_.insert(it->first);
    if (form.name() == "setupfrm" && (it == answers_.end() || it->second == "k_ok")) {
      // The user names the target drive and starts the installation.
      ui::robot::replace_text(form, "Edit1", std::string(1, kZiel));
      ui::robot::click(form, "k_ok");
      return;
    }
    if (it != answers_.end()) {
      const auto& controls = form.controls();
      if (std::none_of(controls.begin(), controls.end(), [&it](ui::Control* c) {
            return ui::as_button(c) && c->name() == it->second;
          })) {
        throw AnswerRefused("--answer " + it->first + "=" + it->second + ": " +
                            no_such_button(form, it->second));
      }
      ui::robot::click(form, it->second);
      return;
    }
    ui::Button* button = form.default_button();
    if (button && button->visible() && button->enabled()) {
      ui::robot::click(form, button->name());
    }
    // Without a default button the window runs by its timers, as a progress window does.
  }

  Result& result_;
  const std::map<std::string, std::string>& answers_;
  std::set<std::string> answered_;
  std::size_t boxes_seen_ = 0;
  bool success_shown_ = false;
};

// Host names below a drive's folder, as the setup named them, in name order.
void list_drive(char letter, const fs::path& root, std::vector<Entry>& tree) {
  std::error_code error;
  std::vector<Entry> entries;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    std::string path = std::string(1, letter) + ":";
    for (const fs::path& part : it->path().lexically_relative(root)) path += "\\" + part.string();
    const bool folder = it->is_directory(error);
    entries.push_back({folder ? path + "\\" : path, folder ? 0 : it->file_size(error)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.path < b.path; });
  tree.insert(tree.end(), entries.begin(), entries.end());
}

// Every file and folder of the scratch drives C: and D: with the checksum of each file's
// bytes (nothing for a folder): what the run may have changed.
std::map<fs::path, std::optional<formats::Checksum>> contents(const fs::path& scratch) {
  std::map<fs::path, std::optional<formats::Checksum>> found;
  for (const char letter : {'C', kZiel}) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(drive(scratch, letter), error), end;
         !error && it != end; it.increment(error)) {
      std::optional<formats::Checksum>& sum = found[it->path()];
      if (it->is_directory(error)) continue;
      const std::optional<std::string> bytes = platform::host::read_whole_file(it->path());
      sum = formats::checksum_of(formats::as_bytes(bytes.value_or("")));
    }
  }
  return found;
}

bool copy_data(const fs::path& from, const fs::path& ziel, std::string& problem) {
  std::error_code error;
  const fs::path teich = ziel / "WWEIHERIXD" / "TEICH";
  fs::create_directories(teich, error);
  if (!error) fs::copy(from, teich, fs::copy_options::recursive, error);
  if (error) problem = from.string() + ": cannot copy to D: (" + error.message() + ")";
  return !error;
}

}  // namespace

Result simulate(const Options& options, const fs::path& scratch) {
  Result result;
  std::error_code error;
  for (const char letter : {'C', kZiel}) {
    if (!fs::create_directories(drive(scratch, letter), error)) {
      result.problem = platform::host::utf8_of(drive(scratch, letter)) +
                       ": cannot make the scratch drive (" + error.message() + ")";
      return result;
    }
  }
  if (options.daten && !copy_data(*options.daten, drive(scratch, kZiel), result.problem)) {
    return result;
  }
  // Ending the process becomes an exception carrying the exit code, time is virtual, and
  // only the three drives exist.
  platform::virtual_process::reset();
  platform::posix::reset();
  ui::headless::reset();
  platform::posix::map_drive('C', drive(scratch, 'C').string());
  platform::posix::map_drive(kZiel, drive(scratch, kZiel).string());
  platform::posix::map_drive(kMedium, options.medium.string());
  if (options.free_bytes) platform::posix::set_free_bytes(kZiel, *options.free_bytes);
  // The setup is started in the medium's folder.
  platform::change_directory(std::string(1, kMedium) + ":\\");
  platform::io_result();

  const auto before = contents(scratch);
  Zuschauer zuschauer(result, options.answers);
  ui::robot::otherwise([&zuschauer](ui::Form& form) { zuschauer.act(form); });
  try {
    result.exit_code = weiherix::setup_ausfuehren();
  } catch (const platform::virtual_process::ProcessEnded& ended) {
    result.exit_code = ended.exit_code;
  } catch (const ui::robot::Failure& failure) {
    result.problem = std::string("the run stopped: ") + failure.what();
  } catch (const AnswerRefused& refused) {
    result.problem = refused.what();
    result.answer_refused = true;
  }
  zuschauer.plain_messages();
  ui::robot::otherwise(nullptr);
  result.success = result.problem.empty() && weiherix::lauf_ok && zuschauer.success_shown();
  result.changed = contents(scratch) != before;
  result.unused_answers = zuschauer.unused_answers();
  list_drive(kZiel, drive(scratch, kZiel), result.tree);
  list_drive('C', drive(scratch, 'C'), result.tree);
  platform::posix::reset();
  return result;
}

}  // namespace simulation
