// The run of "weiherix-medium medium simulate" on Linux: the dry run of the setup on a
// medium (a folder, a bundle or a CD image), printed for a vendor, or as JSON for a build
// server.
#include <algorithm>
#include <ostream>

#include "cli/json.h"
#include "cli/simulate.h"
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
namespace host = platform::host;

namespace {

// The scratch folder's subfolder for the medium of a bundle; the drives are single letters.
constexpr std::string_view kBundleMedium = "bundle";

// "installed", or what a run without the success message left: "nothing installed" when
// the drives are as they were (the user cancelled, the setup refused the drive at once).
std::string outcome(const Result& result) {
  if (!result.problem.empty()) return "stopped: " + result.problem;
  const char* what = result.success   ? "installed"
                     : result.changed ? "not installed"
                                      : "nothing installed";
  return what + std::string(", exit code ") + std::to_string(result.exit_code);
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

// The report as JSON; without a run (`ran` false), its problem alone.
void print_json(const Result& result, bool ran, std::ostream& out) {
  Json json(out);
  json.begin_object().key("command").value("medium simulate");
  json.key("success").value(result.success).key("exit_code");
  if (ran) {
    json.value(result.exit_code);
  } else {
    json.null();
  }
  json.key("problem").value(result.problem).key("events").begin_array();
  for (const Event& e : result.events) {
    json.begin_object().key("window").value(e.window).key("caption").value(e.caption);
    json.key("number");
    if (e.number) {
      json.value(*e.number);
    } else {
      json.null();
    }
    json.key("text").value(e.text).end_object();
  }
  json.end_array().key("tree").begin_array();
  for (const Entry& entry : result.tree) {
    json.begin_object().key("path").value(entry.path).key("folder");
    json.value(entry.path.ends_with('\\')).key("size").value(entry.size).end_object();
  }
  // Members added later come last, so that a report keeps the lines it had.
  json.end_array().key("changed").value(result.changed).key("unused_answers").begin_array();
  for (const std::string& answer : result.unused_answers) json.value(answer);
  json.end_array().end_object();
}

// Why the run cannot begin, printed as the report says it; the exit code.
int refuse(const std::string& problem, Context& context) {
  if (context.json) print_json(Result{.problem = problem}, false, context.out);
  context.err << problem << '\n';
  return kExitInvalid;
}

}  // namespace

// 0 when the run ended with the message of a finished installation, 1 otherwise. The run
// is a child process (scratch_run.h): out and err must be the process's own streams.
int run_simulate(const SimulateRequest& request, Context& context) {
  Options options;
  options.medium = host::path_from_utf8(request.medium);
  if (request.data) options.daten = host::path_from_utf8(*request.data);
  options.free_bytes = request.free_bytes;
  options.answers = request.answers;
  const host::Kind kind = host::status_of(options.medium).kind;
  if (kind != host::Kind::folder && kind != host::Kind::file) {
    return refuse(request.medium + ": " + host::unreadable_folder(options.medium), context);
  }
  if (options.daten && !host::is_folder(*options.daten)) {
    return refuse(*request.data + ": " + host::unreadable_folder(*options.daten), context);
  }
  return simulation::run_in_scratch(
      [&](const fs::path& scratch) {
        // The medium of a bundle or image lies beside the scratch drives and goes with them.
        const medium::OpenedMedium opened(options.medium, {scratch / kBundleMedium});
        if (opened.problem()) return refuse(opened.problem()->text, context);
        for (const medium::Problem& left_out : opened.warnings()) {
          context.err << "warning: " << left_out.text << '\n';
        }
        if (!host::is_folder(opened.folder())) {
          return refuse(request.medium + ": " + host::unreadable_folder(options.medium), context);
        }
        Options run = options;
        run.medium = opened.folder();
        const Result result = simulation::simulate(run, scratch);
        if (context.json) {
          print_json(result, true, context.out);
        } else {
          print_text(result, context.report());
        }
        if (!result.problem.empty()) context.err << result.problem << '\n';
        for (const std::string& answer : result.unused_answers) {
          context.err << "warning: --answer " << answer << ": the setup did not show "
                      << answer.substr(0, answer.find('=')) << ", the answer was not given\n";
        }
        context.out.flush();
        if (result.answer_refused) return kExitUsage;
        return result.success ? kExitOk : kExitInvalid;
      },
      context.err);
}

}  // namespace cli
