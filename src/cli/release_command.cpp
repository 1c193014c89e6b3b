// "weiherix-medium medium release": the whole release in one folder, and one screen that
// says what it holds.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "cli/columns.h"
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/signing_options.h"
#include "medium/release.h"
#include "platform/host/host_files.h"

namespace cli {

namespace host = platform::host;

namespace {

// A name shorter than this is filled up with blanks, so one of 23 characters gets 2 and the
// figures of the parts stand in line. A longer name is printed whole and shifts its own figures to
// the right.
constexpr std::size_t kNameColumn = 25;

void print_release(const medium::ReleaseWritten& written, const std::string& out,
                   Context& context) {
  std::ostream& report = context.report();
  report << "release written to " << out << ", every part checked after it was written:\n";
  for (const medium::ReleasePart& part : written.parts) {
    // A part with no file count leaves its column blank instead of showing 0 files.
    const std::string files = part.files ? grouped(part.files) + " files" : "";
    // The min keeps the unsigned subtraction from wrapping: for a name of 30 characters it gives
    // 25 - 25, no blanks, where 25 - 30 would ask for a huge string.
    report << "  " << part.name
                << std::string(kNameColumn - std::min(kNameColumn, part.name.size()), ' ')
                << pad_left(files, 10) << pad_left(grouped(part.bytes), 14) << " bytes\n";
    for (const std::string& line : part.signatures) report << "    " << line << '\n';
  }
}

}  // namespace

void add_release_command(CLI::App& medium, Context& context) {
  CLI::App* release = medium.add_subcommand(
      "release",
      "Write the whole release into OUTDIR: the medium built from SOURCE (as by \"medium "
      "build\") with setup.exe in medium/, its CD image weiherix-setup.iso, its bundle "
      "weiherix-setup.exe, the bill of materials weiherix-setup.cdx.json and SHA256SUMS, each "
      "checked after it is written. With --sign, "
      "setup.exe is signed before it goes into the medium, and the bundle last. OUTDIR gets "
      "the whole release or keeps what it held; its other files stay");
  struct Args {
    std::string source, texts, out, launcher;
    medium::Breite breite = medium::Breite::x86;
  };
  // Shared, because the options write into these fields during parsing and the callback reads them
  // after this function has returned; the callback's copy of the pointer keeps them alive.
  auto args = std::make_shared<Args>();
  CLI::Option* texts = add_path(*release, "--texts", args->texts, PathKind::file,
                                "Text source to compile, instead of SOURCE/texte.tsv");
  add_arch_option(*release, context, args->breite, "SOURCE");
  CLI::Option* launcher =
      add_path(*release, "--launcher", args->launcher, PathKind::file,
               "The launcher program; default: launcher.exe in SOURCE, else the one of the "
               "Windows build of the width --arch names");
  const std::shared_ptr<SigningArgs> sign = add_signing_options(*release, false);
  add_path(*release, "SOURCE", args->source, PathKind::folder, "Source folder of the medium")
      ->required();
  add_path(*release, "OUTDIR", args->out, PathKind::folder,
           "Folder for the release, created if missing")
      ->required();
  set_examples(*release,
               {{"The demo release, unsigned:",
                 "weiherix-medium medium release --texts data/texte.tsv data/demo release"},
                {"Signed with a key in a PEM file:",
                 "weiherix-medium medium release --sign vendor.pem key.pem data/demo release"}});
  release->callback([=, &context] {
    // The texts stay nullopt unless --texts was given, so that write_release can tell a chosen
    // file from none; the launcher is likewise set only when its option was counted.
    medium::ReleaseOptions options{host::path_from_utf8(args->source), std::nullopt,
                                   host::path_from_utf8(args->out), args->breite};
    if (texts->count()) options.texts = host::path_from_utf8(args->texts);
    if (launcher->count()) options.launcher = host::path_from_utf8(args->launcher);
    options.signing = signing_of(*sign);
    // When either of these two calls returns false, the command ends before anything is written,
    // and this callback sets no exit code itself.
    if (!source_date_epoch(context, options.dates)) return;
    // The target is left empty here, as the release is still to be written. Without a date from
    // the environment, sbom_options puts in the present time.
    if (!sbom_options(context, {}, options.sbom)) return;
    const medium::ReleaseWritten written = medium::write_release(options);
    context.exit_code = finish(written, context);
    // The screen is printed only after success, since it says that every part was checked.
    if (context.exit_code == kExitOk) print_release(written, args->out, context);
  });
}

}  // namespace cli
