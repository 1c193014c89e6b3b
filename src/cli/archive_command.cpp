// "weiherix-medium archive": packs files into the archive pair "w_eiherX.000" and
// "w_eiherX.dat" that the setup unpacks onto the target drive, lists and verifies such a
// pair, and extracts it below a host folder.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "cli/columns.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/json.h"
#include "cli/options.h"
#include "formats/medium.h"
#include "medium/archive.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace cli {

namespace host = platform::host;

namespace {

void print_json(const medium::ArchiveListing& listing, const std::string& dir, Context& context) {
  Json json(context.out);
  begin_report(json, "archive list", listing);
  json.key("archive").value(dir).key("entries").begin_array();
  for (const medium::ArchiveEntryReport& e : listing.entries) {
    json.begin_object().key("number").value(e.index).key("blocks").value(e.bloecke);
    json.key("bytes");
    if (e.walked && !e.name.empty()) {
      json.value(e.bytes);
    } else {
      json.null();
    }
    json.key("name");
    if (e.name.empty()) {
      json.null();
    } else {
      json.value(cp1252::to_utf8(e.name));
    }
    json.end_object();
  }
  json.end_array().end_object();
}

void print_json(const medium::ArchiveVerified& verified, const std::string& dir, Context& context) {
  Json json(context.out);
  begin_report(json, "archive verify", verified);
  json.key("archive").value(dir).key("files").value(verified.files).key("bytes");
  json.value(verified.bytes).key("listed").value(verified.listed).end_object();
}

}  // namespace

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
  add_path(*pack, "LISTFILE", paths->list, PathKind::file, "List file, e.g. archiv.lst")
      ->required();
  add_path(*pack, "OUTDIR", paths->dir, PathKind::folder, "Folder for the pair, created if missing")
      ->required();
  set_examples(*pack, {{"Pack the program files of a medium's source:",
                        "weiherix-medium archive pack quelle/archiv.lst medium"}});
  pack->callback([paths, &context] {
    context.exit_code = finish(
        medium::pack_archive({host::path_from_utf8(paths->list), host::path_from_utf8(paths->dir)}),
        context);
  });

  CLI::App* list = archive->add_subcommand(
      "list", "Print the catalog: number, blocks, bytes in the data file, name");
  add_path(*list, "DIR", paths->dir, PathKind::folder, "Folder holding the pair")->required();
  add_json_flag(*list, context);
  set_examples(*list, {{"List the archive of the demo medium:",
                        "weiherix-medium archive list demo-medium"}});
  list->callback([paths, &context] {
    const medium::ArchiveListing listing = medium::list_archive(host::path_from_utf8(paths->dir));
    if (context.json) {
      print_json(listing, paths->dir, context);
      context.exit_code = finish(listing, context);
      return;
    }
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
  add_path(*verify, "DIR", paths->dir, PathKind::folder, "Folder holding the pair")->required();
  add_json_flag(*verify, context);
  set_examples(*verify, {{"Check the archive of the demo medium:",
                          "weiherix-medium archive verify demo-medium"}});
  verify->callback([paths, &context] {
    const medium::ArchiveVerified verified =
        medium::verify_archive(host::path_from_utf8(paths->dir));
    if (context.json) print_json(verified, paths->dir, context);
    context.exit_code = finish(verified, context);
    if (context.exit_code != kExitOk) {
      name_the_failed(verified, paths->dir, "not a sound archive pair", context);
      return;
    }
    context.report() << "ok: " << verified.files << " files, " << verified.bytes << " bytes"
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
  add_path(*extract, "DIR", paths->dir, PathKind::folder, "Folder holding the pair")->required();
  add_path(*extract, "TARGET", paths->target, PathKind::folder, "Host folder to write below")
      ->required();
  set_examples(*extract, {{"See the files that the setup installs from the demo medium:",
                           "weiherix-medium archive extract demo-medium /tmp/weiherix"}});
  extract->callback([paths, &context] {
    context.exit_code = finish(medium::extract_archive({host::path_from_utf8(paths->dir),
                                                        host::path_from_utf8(paths->target)}),
                               context);
  });
}

}  // namespace cli
