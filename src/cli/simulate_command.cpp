// "weiherix-medium medium simulate": its arguments and options, the same on every system.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/help.h"
#include "cli/options.h"
#include "cli/simulate.h"

namespace cli {

namespace {

// The windows the setup can show, with the buttons an answer may click there, for the
// completion: an answer for any other window would never be given. Whether the window has
// the button is seen when it shows (simulation.h); the windows without buttons go on by
// their timers.
struct SetupWindow {
  std::string_view name;
  std::vector<std::string_view> buttons;
};
// Built at the first call and then shared by the check of an answer and the completion, so both go
// by the same names.
const std::vector<SetupWindow>& setup_windows() {
  static const std::vector<SetupWindow> windows = {
      {"setupfrm", {"k_ok", "k_esc"}},
      {"setupzeiglwsfrm", {"button_ok"}},
      {"infofrm", {"button_ok", "button_esc", "button_Hilfe"}},
      {"fragefrm", {"button_ja", "button_nein", "button_esc", "button_Hilfe"}},
      {"hilfefrm", {"button_ende"}},
      {"datensicherfrm", {}},
      {"datensicherlwfrm", {"ok", "abbrechen"}},
      {"inputzeiglwsfrm", {"button_ok"}},
      {"btabfrm",
       {"button_mail", "button_ende", "button_druck", "button_hilfe", "button_db", "button_extra"}},
      {"umsetzroutfrm", {}},
      {"endebildfrm", {}},
  };
  return windows;
}

// Why an --answer is none, or empty.
std::string answer_problem(const std::string& answer) {
  // The first equals sign divides the answer: "a=b=c" is the window "a" and the button "b=c".
  // Refused are "a" without a sign, "=b" without a window and "a=" without a button.
  const std::size_t eq = answer.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == answer.size()) {
    return "'" + answer + "' is not FORM=BUTTON, e.g. fragefrm=button_nein";
  }
  const std::string_view form = std::string_view(answer).substr(0, eq);
  const auto& windows = setup_windows();
  // The name must match exactly, capitals included. The button is not looked at here, so
  // "fragefrm=xyz" passes.
  if (std::none_of(windows.begin(), windows.end(),
                   [form](const SetupWindow& w) { return w.name == form; })) {
    std::string names;
    for (const SetupWindow& w : windows) names += " " + std::string(w.name);
    return "the setup shows no window " + std::string(form) + "; its windows:" + names;
  }
  // An empty text tells CLI11 that the value is accepted; any other text is its error message.
  return {};
}

}  // namespace

void add_simulate_command(CLI::App& medium, Context& context) {
  struct Args {
    std::string medium, data;
    std::int64_t free = 0;
    std::vector<std::string> answers;
  };
  // The options are bound to these fields, which are filled only after this function has returned.
  // The callback holds a copy of the pointer, so they last as long as the command can run.
  auto args = std::make_shared<Args>();
  CLI::App* simulate = medium.add_subcommand(
      "simulate",
      "Run the setup's own code on MEDIUM (as drive M:) onto an empty scratch drive D: "
      "with a scratch C:, answering every window with its default button, and print every "
      "window and message in order, then the files written to D: and C: with their sizes. "
      "A bundle (medium bundle) is unpacked into the scratch folder first. Exit code 0 only "
      "when the installation ended with its success message. Runs on Linux only");
  add_path(*simulate, "MEDIUM", args->medium, PathKind::any,
           "Folder holding the medium, or a bundle or CD image of one")
      ->required();
  CLI::Option* data = add_path(*simulate, "--data", args->data, PathKind::folder,
                               "Folder of data files put in D:\\WWEIHERIXD\\TEICH before the run");
  // The limit is the largest signed 64-bit value, because the number ends up in a signed field; a
  // larger one would not fit there.
  CLI::Option* free =
      add_number(*simulate, "--free", args->free, "Free bytes of drive D:",
                 static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          ->type_name("BYTES");
  CLI::Option* answers =
      simulate
          ->add_option("--answer", args->answers,
                       "Click BUTTON in the window FORM, each time it shows, instead of its "
                       "default button (e.g. fragefrm=button_nein, or setupfrm=k_esc: the user "
                       "cancels at once); once for each window")
          ->type_name("FORM=BUTTON");
  // The check runs during parsing, so a malformed answer or an unknown window ends the command
  // line before the callback is reached.
  answers->check(CLI::Validator(answer_problem, ""));
  // The completion's words for --answer, one for each pair of window and button, such as
  // "fragefrm=button_ja". A window without buttons, such as endebildfrm, adds no word, though the
  // check above accepts its name.
  std::vector<std::string>& words = context.values[answers];
  for (const SetupWindow& w : setup_windows()) {
    for (std::string_view button : w.buttons)
      words.push_back(std::string(w.name) + "=" + std::string(button));
  }
  add_json_flag(*simulate, context);
  set_examples(*simulate,
               {{"See what a user sees when installing the demo medium:",
                 "weiherix-medium medium simulate demo-medium"},
                {"The same over the data of version 3.6 in a folder, as JSON:",
                 "weiherix-medium medium simulate --json --data alt demo-medium"},
                {"The same where the user cancels every question:",
                 "weiherix-medium medium simulate --answer fragefrm=button_esc demo-medium"}});
  simulate->callback([args, data, free, &context] {
    // The data folder and the free bytes start as nullopt and are set only when their option was
    // given, so "--free 0", a full drive, differs from no --free at all.
    SimulateRequest request{args->medium, std::nullopt, std::nullopt, {}};
    if (data->count()) request.data = args->data;
    if (free->count()) request.free_bytes = args->free;
    for (const std::string& answer : args->answers) {
      // The sign is always found here, since answer_problem has already refused an answer without
      // one.
      const std::size_t eq = answer.find('=');
      // emplace leaves an existing entry alone, so the first answer for a window stays and can be
      // named in the message. With fragefrm=button_ja followed by fragefrm=button_nein, the second
      // is refused and button_ja is shown as the one given. Repeating the same button is refused
      // too.
      const auto [given, added] =
          request.answers.emplace(answer.substr(0, eq), answer.substr(eq + 1));
      if (!added) {
        context.err << "--answer " << answer << ": " << given->first << " is answered already ("
                    << given->first << '=' << given->second << ")\n";
        context.exit_code = kExitUsage;
        return;
      }
    }
    // Reached only when no window was answered twice; the result of the run becomes the exit code
    // of the command.
    context.exit_code = run_simulate(request, context);
  });
}

}  // namespace cli
