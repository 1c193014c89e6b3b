// "weiherix-medium archive": packs files into the archive pair "w_eiherX.000" and
// "w_eiherX.dat" that the setup unpacks onto the target drive, lists and verifies such a
// pair, and extracts it below a host folder.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "cli/columns.h"
#include "cli/commands.h"
#include "formats/medium.h"
#include "medium/archive.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace cli {

namespace host = platform::host;

void add_archive_command(CLI::App& app, Context& context) {
  CLI::App* archive = app.add_subcommand(
      "archive", "The archive pair w_eiherX.000 (catalog) and w_eiherX.dat (data)");
  archive->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Paths {
    std::string list, dir, target;
  };
  auto paths = std::make_shared<Paths>();

  CLI::App* pack = archive->add_subcommand(
      "pack",
      "Write w_eiherX.000 and w_eiherX.dat into OUTDIR from a UTF-8 list file (one entry "
      "per line: target name TAB source file; a relative source is taken from the list's "
      "folder)");
  pack->add_option("LISTFILE", paths->list, "List file, e.g. archiv.lst")->required();
  pack->add_option("OUTDIR", paths->dir, "Folder for the pair, created if missing")->required();
  pack->callback([paths, &context] {
    context.exit_code = finish(
        medium::pack_archive({host::path_from_utf8(paths->list), host::path_from_utf8(paths->dir)}),
        context);
  });

  CLI::App* list = archive->add_subcommand(
      "list", "Print the catalog: number, blocks, bytes in the data file, name");
  list->add_option("DIR", paths->dir, "Folder holding the pair")->required();
  list->callback([paths, &context] {
    const medium::ArchiveListing listing = medium::list_archive(host::path_from_utf8(paths->dir));
    if (!listing.entries.empty()) context.out << "nr  blocks       bytes  name\n";
    for (const medium::ArchiveEntryReport& e : listing.entries) {
      const std::string bytes = e.name.empty() ? "-" : e.walked ? std::to_string(e.bytes) : "?";
      context.out << pad_left(std::to_string(e.index), 2) << "  "
                  << pad_left(std::to_string(e.bloecke), 6) << "  " << pad_left(bytes, 10) << "  "
                  << (e.name.empty() ? "(empty, passed over)" : cp1252::to_utf8(e.name)) << '\n';
    }
    context.exit_code = finish(listing, context);
  });

  CLI::App* verify = archive->add_subcommand(
      "verify",
      "Check that the data file matches the catalog exactly and that the setup accepts "
      "every name; name the first problem. With w_eiherX.sum beside the pair, also check "
      "every entry's length and checksum against it and name every difference");
  verify->add_option("DIR", paths->dir, "Folder holding the pair")->required();
  verify->callback([paths, &context] {
    const medium::ArchiveVerified verified =
        medium::verify_archive(host::path_from_utf8(paths->dir));
    context.exit_code = finish(verified, context);
    if (context.exit_code != kExitOk) return;
    context.out << "ok: " << verified.files << " files, " << verified.bytes << " bytes"
                << (verified.listed
                        ? ", each as " + std::string(formats::kPruefsummenDatei) + " lists it"
                        : "")
                << '\n';
  });

  CLI::App* extract = archive->add_subcommand(
      "extract",
      "Check the pair while writing every file below TARGET, its name's folders as folders "
      "(\\WWEIHERIXD\\TDB\\text.txt becomes TARGET/WWEIHERIXD/TDB/text.txt); the files "
      "take their places only when the whole pair is sound and, with w_eiherX.sum beside it, "
      "every file has the length and checksum the list gives it");
  extract->add_option("DIR", paths->dir, "Folder holding the pair")->required();
  extract->add_option("TARGET", paths->target, "Host folder to write below")->required();
  extract->callback([paths, &context] {
    context.exit_code = finish(medium::extract_archive({host::path_from_utf8(paths->dir),
                                                        host::path_from_utf8(paths->target)}),
                               context);
  });
}

}  // namespace cli
