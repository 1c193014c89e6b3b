// "weiherix-medium backup": writes a backup set of the 24 data files from a host folder,
// restores a set into a host folder, lists the sets of a backup folder and verifies them.
#include <CLI/CLI.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>

#include "cli/columns.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/json.h"
#include "cli/options.h"
#include "formats/medium.h"
#include "medium/backup_sets.h"
#include "platform/host/host_files.h"

namespace cli {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The time of a file in local time, as the list shows it ("%Y-%m-%d %H:%M:%S"), or as
// RFC 3339 gives it with its offset from UTC ("2024-05-01T10:00:00+02:00").
std::string local_time_text(fs::file_time_type zeit, bool rfc3339 = false) {
  // The file clock counts from an epoch of its own, so the time goes to the system clock first.
  // The cast then brings it to the system clock's own tick, the only kind of time point that
  // to_time_t takes.
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(zeit));
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  // The tool runs on one thread, so the shared result of localtime is safe here.
  const std::tm* tm = std::localtime(&t);
  // Room to spare for the longer form: "2024-05-01T10:00:00+0200" is 24 characters and its closing
  // zero.
  char text[40];
  const char* format = rfc3339 ? "%Y-%m-%dT%H:%M:%S%z" : "%Y-%m-%d %H:%M:%S";
  // localtime gives null for a time it cannot express, and strftime gives 0 when the text does not
  // fit, which leaves the buffer's contents unspecified. The buffer is therefore read only after
  // both tests, and the JSON report can hold "(unknown)" as well.
  if (!tm || std::strftime(text, sizeof text, format, tm) == 0) return "(unknown)";
  std::string shown = text;
  // Counted from the end, so the length of what stands before the offset does not matter: in the
  // 24 characters of "2024-05-01T10:00:00+0200" the colon goes in at 22, between "02" and "00".
  if (rfc3339) shown.insert(shown.size() - 2, ":");  // +0200 is +02:00 in RFC 3339
  return shown;
}

// begin_report leaves its object open: the fields written here join it, and the last end_object
// closes it. The text goes straight to context.out, because report() discards everything under
// --json.
void print_json(const medium::SetListing& listing, const std::string& dir, Context& context) {
  Json json(context.out);
  begin_report(json, "backup list", listing);
  json.key("folder").value(dir).key("sets").begin_array();
  for (const medium::BackupSet& set : listing.sets) {
    json.begin_object().key("number").value(set.number).key("name");
    // The name is worked out from the number, and the time carries its UTC offset, so that a
    // reader in another time zone gets the same instant. The table of the list shows the time
    // without one.
    json.value(formats::satz_name(set.number))
        .key("written")
        .value(local_time_text(set.zeit, true));
    json.key("bytes").value(set.bytes).end_object();
  }
  json.end_array().end_object();
}

// The array holds the sound sets alone, so a set missing from it was not necessarily left
// unchecked.
void print_json(const medium::SetsVerified& verified, const std::string& dir, Context& context) {
  Json json(context.out);
  begin_report(json, "backup verify", verified);
  json.key("folder").value(dir).key("sets").begin_array();
  for (const medium::VerifiedSet& set : verified.sound) {
    // Any value besides the two lists comes out as "structure". A new kind of check needs a word
    // of its own here and a case in the switch of the verify command, which has no default.
    const char* checked = set.checked == medium::Checked::own_list      ? "own_list"
                          : set.checked == medium::Checked::medium_list ? "medium_list"
                                                                        : "structure";
    json.begin_object().key("name").value(set.name).key("files").value(set.files);
    json.key("records").value(set.records).key("checked").value(checked).end_object();
  }
  json.end_array().end_object();
}

}  // namespace

// Builds the command tree only; nothing is read or written until CLI11 has parsed the line and
// runs the callback of the chosen subcommand. The callbacks keep a reference to context, which
// must therefore live until parsing is over.
void add_backup_command(CLI::App& app, Context& context) {
  CLI::App* backup = app.add_subcommand(
      "backup",
      "Backup sets of the 24 data files: TEInnnnn.001 (data), TEInnnnn.W01 (header) and "
      "TEInnnnn.SUM (checksum list)");
  // Exactly one subcommand must follow: "backup" alone is an error of the command line, reported
  // by CLI11.
  backup->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Args {
    // One set of values serves all four subcommands, as a command line picks just one of them. dir
    // is the backup folder in each; data is the source of a save but the target of a restore. The
    // number's default of 0 is itself a valid set, so whether a number was typed must be asked of
    // the option's count(), not of this value.
    std::string counter, data, dir;
    std::uint32_t number = 0;
  };
  // Each callback holds a copy of this pointer, so the values live as long as the commands that
  // use them.
  auto args = std::make_shared<Args>();
  // The limit passed for every set number below. The help texts spell it out as 65535 and have to
  // be changed along with it.
  constexpr std::uint32_t kHighest = formats::kMaxSatzNummer;

  CLI::App* save = backup->add_subcommand(
      "save",
      "Write a set of the 24 data files found in DATADIR (the data folder \\WWEIHERIXD\\TEICH; "
      "names in any case) into BACKUPDIR. A missing optional file (CHRONIK.DAT, ERRTEXT.DAT) "
      "is created empty in DATADIR and saved empty, as the setup does. The set's checksum "
      "list TEInnnnn.SUM names each file as a restore writes it. Give --counter or --number");
  // Added before --counter, whose excludes() needs this pointer. The callback uses it too, to tell
  // "--number 0" from no number at all.
  CLI::Option* number =
      add_number(*save, "--number", args->number,
                 "Write set N (0 to 65535) and leave every counter alone; 0 gives the initial "
                 "data set TEI00000 of an installation medium",
                 kHighest);
  // With excludes, CLI11 refuses a line that gives both options. It does not demand one of them;
  // the callback checks that.
  add_path(*save, "--counter", args->counter, PathKind::file,
           "Set counter file (ss.dat): the set written is its number + 1, and the counter is "
           "advanced after it; a missing file counts as 0. Required unless --number is given")
      ->excludes(number);
  add_path(*save, "DATADIR", args->data, PathKind::folder, "Host folder holding the data files")
      ->required();
  add_path(*save, "BACKUPDIR", args->dir, PathKind::folder,
           "Folder for the set, created if missing")
      ->required();
  set_examples(*save, {{"Write the initial data set of a medium from its data files:",
                        "weiherix-medium backup save --number 0 quelle/daten medium"},
                       {"Write the next set of a data folder, as the application would:",
                        "weiherix-medium backup save --counter ss.dat TEICH sicherungen"}});
  save->callback([args, number, &context] {
    // Neither option was given, or --counter has an empty value. This is a mistake in the command
    // line, hence kExitUsage, and it is caught before the operation touches a file.
    if (!number->count() && args->counter.empty()) {
      context.err << "backup save: give --counter FILE or --number N\n";
      context.exit_code = kExitUsage;
      return;
    }
    // The values are matched by position: number, counter file, data folder, backup folder. The
    // last three have the same type, so swapping two of them would still compile. "--number 0"
    // passes 0 with an empty counter path; without --number the first value is nullopt and the
    // counter decides.
    const medium::SavedSet saved =
        medium::save_set({number->count() ? std::optional(args->number) : std::nullopt,
                          host::path_from_utf8(args->counter), host::path_from_utf8(args->data),
                          host::path_from_utf8(args->dir)});
    context.exit_code = finish(saved, context);
    // finish has printed the problems by now; the summary is for a save that succeeded.
    if (context.exit_code != kExitOk) return;
    context.report() << saved.name << ": " << saved.files << " files, " << saved.records
                     << " records, " << saved.blocks << " blocks\n";
  });

  CLI::App* restore = backup->add_subcommand(
      "restore",
      "Check set NUMBER of BACKUPDIR in full, against its checksum list when it has one, then "
      "write its files into DATADIR (created if missing) under their header names; a damaged "
      "set writes nothing");
  add_path(*restore, "BACKUPDIR", args->dir, PathKind::folder, "Folder holding the set")
      ->required();
  add_number(*restore, "NUMBER", args->number, "Set number, 0 to 65535", kHighest)->required();
  add_path(*restore, "DATADIR", args->data, PathKind::folder, "Host folder for the data files")
      ->required();
  set_examples(*restore, {{"Restore the initial data set of a medium into a folder:",
                           "weiherix-medium backup restore medium 0 /tmp/daten"}});
  restore->callback([args, &context] {
    // Source first, target last: here the backup folder comes before the data folder, the reverse
    // of save. NUMBER is required, so its value can be used without asking for the count.
    const medium::RestoredSet restored = medium::restore_set(
        {host::path_from_utf8(args->dir), args->number, host::path_from_utf8(args->data)});
    context.exit_code = finish(restored, context);
    if (context.exit_code != kExitOk) return;
    context.report() << restored.name << ": restored " << restored.files << " files, "
                     << restored.records << " records\n";
  });

  CLI::App* list = backup->add_subcommand(
      "list",
      "Print the complete sets of BACKUPDIR oldest first: number, time of the data file "
      "(local), its bytes; warn about incomplete ones");
  add_path(*list, "BACKUPDIR", args->dir, PathKind::folder, "Folder holding the sets")->required();
  add_json_flag(*list, context);
  set_examples(*list,
               {{"List the sets of a backup folder:", "weiherix-medium backup list sicherungen"}});
  list->callback([args, &context] {
    const medium::SetListing listing = medium::list_sets(host::path_from_utf8(args->dir));
    // Printed before the outcome is judged, so a script gets its JSON even when the listing
    // failed. finish still writes the problems to err and sets the exit code, which is why the
    // return for JSON comes after it.
    if (context.json) print_json(listing, args->dir, context);
    context.exit_code = finish(listing, context);
    if (context.json) return;
    // A failed listing may be empty too, but there finish has already said why, and "no complete
    // backup set" would mislead.
    if (listing.ok() && listing.sets.empty()) {
      context.report() << args->dir << ": no complete backup set\n";
    }
    // The table goes to out rather than report(), so --quiet keeps it. The columns are 5 for the
    // number (up to 65535), 19 for the time and 12 for the bytes, with two spaces between them;
    // the heading is spaced by hand to match.
    if (!listing.sets.empty()) context.out << "   nr  written                     bytes\n";
    for (const medium::BackupSet& set : listing.sets) {
      context.out << pad_left(std::to_string(set.number), 5) << "  " << local_time_text(set.zeit)
                  << "  " << pad_left(std::to_string(set.bytes), 12) << '\n';
    }
  });

  CLI::App* verify = backup->add_subcommand(
      "verify",
      "Decode every block of set NUMBER, or of every set, against its header and, when the "
      "set has one, its checksum list, without writing anything; name the first problem of "
      "a damaged set and say how far a sound one was checked. In a medium's folder with "
      "w_eiherX.sum, also check the files of each set against it");
  add_path(*verify, "BACKUPDIR", args->dir, PathKind::folder, "Folder holding the sets")
      ->required();
  CLI::Option* verify_number =
      add_number(*verify, "NUMBER", args->number, "Set number; all sets when left out", kHighest);
  add_json_flag(*verify, context);
  set_examples(
      *verify,
      {{"Check every set of a backup folder:", "weiherix-medium backup verify sicherungen"},
       {"Check the initial data set of a medium:", "weiherix-medium backup verify medium 0"}});
  verify->callback([args, verify_number, &context] {
    // Without NUMBER the second value is nullopt, which stands for every set in the folder.
    const medium::SetsVerified verified =
        medium::verify_sets(host::path_from_utf8(args->dir),
                            verify_number->count() ? std::optional(args->number) : std::nullopt);
    if (context.json) print_json(verified, args->dir, context);
    context.exit_code = finish(verified, context);
    // There is no early return on failure, unlike save and restore: when one set is damaged, the
    // sound ones are still reported beside the exit code for invalid input. Under --json, report()
    // discards these lines.
    for (const medium::VerifiedSet& set : verified.sound) {
      // Says how far the check went: without a list, a flipped bit inside a record passes.
      const std::string counts =
          grouped(set.files) + " files, " + grouped(set.records) + " records";
      switch (set.checked) {
        case medium::Checked::own_list:
          context.report() << set.name << ": ok: " << counts << ", every file as listed in "
                           << set.name << formats::kSummenEndung << '\n';
          break;
        case medium::Checked::medium_list:
          context.report() << set.name << ": ok: " << counts << ", both files as listed in "
                           << formats::kPruefsummenDatei << '\n';
          break;
        case medium::Checked::structure:
          context.report() << set.name << ": structure ok: " << counts
                           << " (contents not checksummed)\n";
          break;
      }
    }
  });
}

}  // namespace cli
