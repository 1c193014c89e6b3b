// "weiherix-medium backup": writes a backup set of the 24 data files from a host folder,
// restores a set into a host folder, lists the sets of a backup folder and verifies them.
#include <CLI/CLI.hpp>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>

#include "cli/columns.h"
#include "cli/commands.h"
#include "formats/medium.h"
#include "medium/backup_sets.h"
#include "platform/host/host_files.h"

namespace cli {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// The time of a file as the list shows it, in local time.
std::string local_time_text(fs::file_time_type zeit) {
  const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(zeit));
  const std::time_t t = std::chrono::system_clock::to_time_t(sys);
  // The tool runs on one thread, so the shared result of localtime is safe here.
  const std::tm* tm = std::localtime(&t);
  char text[32];
  if (!tm || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", tm) == 0) return "(unknown)";
  return text;
}

}  // namespace

void add_backup_command(CLI::App& app, Context& context) {
  CLI::App* backup = app.add_subcommand(
      "backup",
      "Backup sets of the 24 data files: TEInnnnn.001 (data), TEInnnnn.W01 (header) and "
      "TEInnnnn.SUM (checksum list)");
  backup->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Args {
    std::string counter, data, dir;
    std::uint32_t number = 0;
  };
  auto args = std::make_shared<Args>();
  const auto range = CLI::Range(0u, formats::kMaxSatzNummer);

  CLI::App* save = backup->add_subcommand(
      "save",
      "Write a set of the 24 data files found in DATADIR (the data folder \\WWEIHERIXD\\TEICH; "
      "names in any case) into BACKUPDIR. A missing optional file (CHRONIK.DAT, ERRTEXT.DAT) "
      "is created empty in DATADIR and saved empty, as the setup does. The set's checksum "
      "list TEInnnnn.SUM names each file as a restore writes it. Give --counter or --number");
  CLI::Option* number =
      save->add_option("--number", args->number,
                       "Write set N (0 to 65535) and leave every counter alone; 0 gives the "
                       "initial data set TEI00000 of an installation medium")
          ->check(range);
  save->add_option("--counter", args->counter,
                   "Set counter file (ss.dat): the set written is its number + 1, and the "
                   "counter is advanced after it; a missing file counts as 0. Required "
                   "unless --number is given")
      ->excludes(number);
  save->add_option("DATADIR", args->data, "Host folder holding the data files")->required();
  save->add_option("BACKUPDIR", args->dir, "Folder for the set, created if missing")->required();
  save->callback([args, number, &context] {
    if (!number->count() && args->counter.empty()) {
      context.err << "backup save: give --counter FILE or --number N\n";
      context.exit_code = kExitUsage;
      return;
    }
    const medium::SavedSet saved =
        medium::save_set({number->count() ? std::optional(args->number) : std::nullopt,
                          host::path_from_utf8(args->counter), host::path_from_utf8(args->data),
                          host::path_from_utf8(args->dir)});
    context.exit_code = finish(saved, context);
    if (context.exit_code != kExitOk) return;
    context.out << saved.name << ": " << saved.files << " files, " << saved.records << " records, "
                << saved.blocks << " blocks\n";
  });

  CLI::App* restore = backup->add_subcommand(
      "restore",
      "Check set NUMBER of BACKUPDIR in full, against its checksum list when it has one, then "
      "write its files into DATADIR (created if missing) under their header names; a damaged "
      "set writes nothing");
  restore->add_option("BACKUPDIR", args->dir, "Folder holding the set")->required();
  restore->add_option("NUMBER", args->number, "Set number, 0 to 65535")->required()->check(range);
  restore->add_option("DATADIR", args->data, "Host folder for the data files")->required();
  restore->callback([args, &context] {
    const medium::RestoredSet restored = medium::restore_set(
        {host::path_from_utf8(args->dir), args->number, host::path_from_utf8(args->data)});
    context.exit_code = finish(restored, context);
    if (context.exit_code != kExitOk) return;
    context.out << restored.name << ": restored " << restored.files << " files, "
                << restored.records << " records\n";
  });

  CLI::App* list = backup->add_subcommand(
      "list",
      "Print the complete sets of BACKUPDIR oldest first: number, time of the data file "
      "(local), its bytes; warn about incomplete ones");
  list->add_option("BACKUPDIR", args->dir, "Folder holding the sets")->required();
  list->callback([args, &context] {
    const medium::SetListing listing = medium::list_sets(host::path_from_utf8(args->dir));
    context.exit_code = finish(listing, context);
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
  verify->add_option("BACKUPDIR", args->dir, "Folder holding the sets")->required();
  CLI::Option* verify_number =
      verify->add_option("NUMBER", args->number, "Set number; all sets when left out")
          ->check(range);
  verify->callback([args, verify_number, &context] {
    const medium::SetsVerified verified =
        medium::verify_sets(host::path_from_utf8(args->dir),
                            verify_number->count() ? std::optional(args->number) : std::nullopt);
    context.exit_code = finish(verified, context);
    for (const medium::VerifiedSet& set : verified.sound) {
      // Says how far the check went: without a list, a flipped bit inside a record passes.
      const std::string counts =
          grouped(set.files) + " files, " + grouped(set.records) + " records";
      switch (set.checked) {
        case medium::Checked::own_list:
          context.out << set.name << ": ok: " << counts << ", every file as listed in " << set.name
                      << formats::kSummenEndung << '\n';
          break;
        case medium::Checked::medium_list:
          context.out << set.name << ": ok: " << counts << ", both files as listed in "
                      << formats::kPruefsummenDatei << '\n';
          break;
        case medium::Checked::structure:
          context.out << set.name << ": structure ok: " << counts
                      << " (contents not checksummed)\n";
          break;
      }
    }
  });
}

}  // namespace cli
