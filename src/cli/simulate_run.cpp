// "weiherix-medium medium simulate": the dry run of the setup on a medium (a folder, a
// bundle or a CD image), printed for a vendor, or as JSON for a build server.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>

#include "cli/commands.h"
#include "medium/open_medium.h"
#include "platform/host/host_files.h"
#include "simulation/scratch_run.h"
#include "simulation/simulation.h"

namespace cli {

using simulation::Entry;
using simulation::Event;
using simulation::Options;
using simulation::Result;

namespace fs = std::filesystem;

namespace {

// The scratch folder's subfolder for the medium of a bundle; the drives are single letters.
constexpr std::string_view kBundleMedium = "bundle";

// A JSON string: quotes, backslashes and control characters escaped; the rest is UTF-8.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string outcome(const Result& result) {
  if (!result.problem.empty()) return "stopped: " + result.problem;
  return std::string(result.success ? "installed" : "not installed") + ", exit code " +
         std::to_string(result.exit_code);
}

// The report: every window and message in order, the outcome, and the tree written.
void print_text(const Result& result, std::ostream& out) {
  for (const Event& e : result.events) {
    out << e.window << " \"" << e.caption << "\"";
    if (e.number) out << ' ' << *e.number;
    // One line per event: a text of several lines goes on in lines indented by two blanks.
    for (std::size_t start = 0, end = 0; start < e.text.size(); start = end + 1) {
      end = std::min(e.text.find('\n', start), e.text.size());
      out << (start == 0 ? ": " : "\n  ") << std::string_view(e.text).substr(start, end - start);
    }
    out << '\n';
  }
  out << "result: " << outcome(result) << '\n';
  for (const Entry& entry : result.tree) {
    out << entry.path;
    if (!entry.path.ends_with('\\')) out << ' ' << entry.size;
    out << '\n';
  }
}

void print_json(const Result& result, std::ostream& out) {
  out << "{\n  \"success\": " << (result.success ? "true" : "false")
      << ",\n  \"exit_code\": " << result.exit_code
      << ",\n  \"problem\": " << json_string(result.problem) << ",\n  \"events\": [";
  for (std::size_t i = 0; i < result.events.size(); ++i) {
    const Event& e = result.events[i];
    out << (i ? "," : "") << "\n    {\"window\": " << json_string(e.window)
        << ", \"caption\": " << json_string(e.caption)
        << ", \"number\": " << (e.number ? std::to_string(*e.number) : "null")
        << ", \"text\": " << json_string(e.text) << "}";
  }
  out << "\n  ],\n  \"tree\": [";
  for (std::size_t i = 0; i < result.tree.size(); ++i) {
    const Entry& entry = result.tree[i];
    const bool folder = entry.path.ends_with('\\');
    out << (i ? "," : "") << "\n    {\"path\": " << json_string(entry.path)
        << ", \"folder\": " << (folder ? "true" : "false") << ", \"size\": " << entry.size << "}";
  }
  out << "\n  ]\n}\n";
}

// The free bytes of D:: decimal digits only, and no more than a drive can report.
std::optional<std::int64_t> take_free_bytes(const std::string& text, std::ostream& err) {
  std::int64_t bytes = 0;
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(text.data(), last, bytes);
  if (text.empty() || text[0] == '-' || error != std::errc() || end != last) {
    err << "--free " << text << ": expected a number of bytes from 0 to "
        << std::numeric_limits<std::int64_t>::max() << '\n';
    return std::nullopt;
  }
  return bytes;
}

// The windows the setup can show: an answer for any other would never be given.
constexpr std::string_view kSetupForms[] = {"setupfrm",         "setupzeiglwsfrm", "infofrm",
                                            "fragefrm",         "hilfefrm",        "datensicherfrm",
                                            "datensicherlwfrm", "inputzeiglwsfrm", "btabfrm",
                                            "umsetzroutfrm",    "endebildfrm"};

// Parses the `--answer FORM=BUTTON` values into options; false with the message in err.
bool take_answers(const std::vector<std::string>& answers, Options& options, std::ostream& err) {
  for (const std::string& answer : answers) {
    const std::size_t eq = answer.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == answer.size()) {
      err << "--answer " << answer << ": expected FORM=BUTTON, e.g. fragefrm=button_nein\n";
      return false;
    }
    const std::string_view form = std::string_view(answer).substr(0, eq);
    if (std::find(std::begin(kSetupForms), std::end(kSetupForms), form) == std::end(kSetupForms)) {
      err << "--answer " << answer << ": the setup shows no window " << form << "; its windows:";
      for (std::string_view name : kSetupForms) err << ' ' << name;
      err << '\n';
      return false;
    }
    options.answers[answer.substr(0, eq)] = answer.substr(eq + 1);
  }
  return true;
}

// 0 when the run ended with the message of a finished installation, 1 otherwise. The run
// is a child process (scratch_run.h): out and err must be the process's own streams.
int run_medium_simulate(const Options& options, bool json, std::ostream& out, std::ostream& err) {
  const platform::host::Kind kind = platform::host::status_of(options.medium).kind;
  if (kind != platform::host::Kind::folder && kind != platform::host::Kind::file) {
    err << platform::host::utf8_of(options.medium) << ": "
        << platform::host::unreadable_folder(options.medium) << '\n';
    return kExitInvalid;
  }
  if (options.daten && !platform::host::is_folder(*options.daten)) {
    err << platform::host::utf8_of(*options.daten) << ": "
        << platform::host::unreadable_folder(*options.daten) << '\n';
    return kExitInvalid;
  }
  return simulation::run_in_scratch(
      [&](const fs::path& scratch) {
        // The medium of a bundle or image lies beside the scratch drives and goes with them.
        const medium::OpenedMedium opened(options.medium, {scratch / kBundleMedium});
        if (opened.problem()) {
          err << opened.problem()->text << '\n';
          return kExitInvalid;
        }
        if (!platform::host::is_folder(opened.folder())) {
          err << platform::host::utf8_of(options.medium) << ": "
              << platform::host::unreadable_folder(options.medium) << '\n';
          return kExitInvalid;
        }
        Options run = options;
        run.medium = opened.folder();
        const Result result = simulation::simulate(run, scratch);
        if (json) {
          print_json(result, out);
        } else {
          print_text(result, out);
        }
        if (!result.problem.empty()) err << result.problem << '\n';
        out.flush();
        return result.success ? kExitOk : kExitInvalid;
      },
      err);
}

}  // namespace

void add_simulate_command(CLI::App& medium, Context& context) {
  struct Args {
    std::string medium, data, free;
    std::vector<std::string> answers;
    bool json = false;
  };
  auto args = std::make_shared<Args>();
  CLI::App* simulate = medium.add_subcommand(
      "simulate",
      "Run the setup's own code on MEDIUM (as drive M:) onto an empty scratch drive D: "
      "with a scratch C:, answering every window with its default button, and print every "
      "window and message in order, then the files written to D: and C: with their sizes. "
      "A bundle (medium bundle) is unpacked into the scratch folder first. Exit code 0 only "
      "when the installation ended with its success message");
  simulate->add_option("MEDIUM", args->medium, "Folder holding the medium, or a bundle")
      ->required();
  CLI::Option* data = simulate->add_option(
      "--data", args->data, "Folder of data files put in D:\\WWEIHERIXD\\TEICH before the run");
  CLI::Option* free = simulate->add_option("--free", args->free, "Free bytes of drive D:");
  simulate->add_option("--answer", args->answers,
                       "FORM=BUTTON: click this button in that window instead of its default "
                       "(e.g. fragefrm=button_nein); may be given more than once");
  simulate->add_flag("--json", args->json, "Print the report as JSON");
  simulate->callback([args, data, free, &context] {
    Options options;
    options.medium = platform::host::path_from_utf8(args->medium);
    if (data->count()) options.daten = platform::host::path_from_utf8(args->data);
    if (free->count()) options.free_bytes = take_free_bytes(args->free, context.err);
    if ((free->count() && !options.free_bytes) ||
        !take_answers(args->answers, options, context.err)) {
      context.exit_code = kExitUsage;
      return;
    }
    context.exit_code = run_medium_simulate(options, args->json, context.out, context.err);
  });
}

}  // namespace cli
