// "weiherix-medium medium sbom": the bill of materials of a medium, a bundle or a CD image,
// printed as a CycloneDX 1.6 JSON document.
#include <CLI/CLI.hpp>
#include <ctime>
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "medium/sbom.h"
#include "platform/host/host_files.h"

namespace cli {

// Fills the options for the sbom command and for the release command, which passes an empty
// target. On false the options are only partly filled and must not be used.
bool sbom_options(Context& context, const std::filesystem::path& target,
                  medium::SbomOptions& options) {
  // Replaces the whole struct, so whatever the caller had set in it before is lost; the fields
  // below must be filled after this.
  options = {.target = target};
  if (!source_date_epoch(context, options.timestamp)) return false;
  // From here on a timestamp is always set, be it the given one or the present time.
  if (!options.timestamp) options.timestamp = std::time(nullptr);
  // Only the first line of the version text counts, split at its first blank: "tool 1.2" followed
  // by further lines gives the name "tool" and the version "1.2".
  const std::string_view tool = context.version.substr(0, context.version.find('\n'));
  options.tool_name = std::string(tool.substr(0, tool.find(' ')));
  // Without a blank the whole line is the name. The check is needed because npos + 1 wraps to 0,
  // which would make the whole line the version too.
  if (tool.find(' ') != std::string_view::npos) {
    options.tool_version = std::string(tool.substr(tool.find(' ') + 1));
  }
  return true;
}

void add_sbom_command(CLI::App& medium, Context& context) {
  CLI::App* sbom = medium.add_subcommand(
      "sbom",
      "Print the bill of materials of TARGET as a CycloneDX 1.6 JSON document: the product "
      "and its version, every file shipped with its SHA-256 (inside the bundle or image "
      "that carries it), and for each Windows program the libraries linked into it with "
      "their versions, as the program's own list says, and the DLLs of Windows it imports. "
      "Dated SOURCE_DATE_EPOCH when that is set, else now");
  auto target = std::make_shared<std::string>();
  add_path(*sbom, "TARGET", *target, PathKind::any,
           "A folder holding a medium, a bundle or a CD image")
      ->required();
  set_examples(*sbom, {{"The bill of materials of a download:",
                        "weiherix-medium medium sbom weiherix-demo.exe >weiherix-demo.cdx.json"}});
  sbom->callback([target, &context] {
    medium::SbomOptions options;
    if (!sbom_options(context, platform::host::path_from_utf8(*target), options)) return;
    const medium::Sbom made = medium::make_sbom(options);
    context.exit_code = finish(made, context);
    // On failure no document is printed, so the output holds a full one or none.
    if (context.exit_code == kExitOk) context.out << made.document;
  });
}

}  // namespace cli
