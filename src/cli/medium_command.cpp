// "weiherix-medium medium": builds a whole installation medium from a source folder,
// checks a medium the way the setup will read it, and writes it as one Windows program (a
// bundle) or as a CD image.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/progress_display.h"
#include "cli/signing_options.h"
#include "medium/bundle_writer.h"
#include "medium/image_writer.h"
#include "medium/iso_image.h"
#include "medium/medium_build.h"
#include "medium/medium_check.h"
#include "medium/medium_signing.h"
#include "platform/host/host_files.h"

namespace cli {

namespace host = platform::host;

namespace {

// The report's problems, then, when there are none, its summary.
int print_report(const medium::MediumReport& report, Context& context) {
  // The summary depends on the exit code that finish() gives: after any other code than kExitOk
  // the problems stand alone, and that code goes back to the caller for context.exit_code.
  const int exit_code = finish(report, context);
  if (exit_code != kExitOk) return exit_code;
  for (const std::string& line : report.summary) context.report() << "  " << line << '\n';
  return exit_code;
}

// The check of the medium that an operation writes, as "medium verify" prints it.
int print_checked(const medium::MediumReport& report, const std::string& medium, Context& context) {
  // The "ok" line needs a summary as well as a good outcome, so an operation that ends without a
  // summary does not claim a checked medium. It comes before print_report, which puts the summary
  // lines under it.
  if (!report.summary.empty() && report.ok()) context.report() << "ok: " << medium << '\n';
  return print_report(report, context);
}

void print_json(const medium::MediumVerified& verified, const std::string& medium,
                Context& context) {
  // The object goes to context.out, not through context.report() as the plain lines do.
  // begin_report leaves the object open; this function adds "medium" and "summary" and must close
  // it with the last end_object.
  Json json(context.out);
  begin_report(json, "medium verify", verified);
  json.key("medium").value(medium).key("summary").begin_array();
  for (const std::string& line : verified.summary) json.value(line);
  json.end_array().end_object();
}

}  // namespace

// CLI11 writes the choice into `breite` during parsing, after this function has returned, so the
// caller must keep that variable alive until then. Without --arch it keeps the value the caller
// gave it. `folder` is only a word for the help text, such as "MEDIUM".
void add_arch_option(CLI::App& command, Context& context, medium::Breite& breite,
                     const std::string& folder) {
  add_choice(command, context.values, "--arch", breite,
             {{"x86", medium::Breite::x86}, {"x64", medium::Breite::x64}},
             "The width of the Windows build that gives setup.exe and launcher.exe where " +
                 folder +
                 " has none: x86 (the default: 32 bits, build/windows32/bin beside the build "
                 "of this tool; runs on every Windows) or x64 (64 bits, build/windows/bin)");
}

namespace {

void add_bundle_command(CLI::App& medium, Context& context) {
  CLI::App* bundle = medium.add_subcommand(
      "bundle",
      "Write one Windows program OUT.exe that carries the medium MEDIUM with a setup.exe: "
      "the launcher, then every file compressed with zlib, a directory of their names, "
      "lengths and XXH3-128 checksums and a trailer (docs/formats/bundle.md). MEDIUM must "
      "pass \"medium verify\". setup.exe and launcher.exe are MEDIUM's own where it has "
      "them, else those of the Windows build of the width --arch names. The same inputs "
      "give the same bytes");
  struct Args {
    std::string medium, out;
    medium::Breite breite = medium::Breite::x86;
  };
  // The values live on the heap because this function returns before parsing begins. The options
  // hold references into them, and the callback's copies of the shared pointers keep them alive as
  // long as the command has its callback.
  auto request = std::make_shared<Args>();
  auto launcher = std::make_shared<std::string>();
  // The option itself is kept so that the callback can ask by count() whether --launcher was
  // given, which the string alone would not tell as plainly.
  CLI::Option* launcher_option =
      add_path(*bundle, "--launcher", *launcher, PathKind::file,
               "The launcher program; default: launcher.exe in MEDIUM, else the one of the Windows "
               "build of the width --arch names");
  add_arch_option(*bundle, context, request->breite, "MEDIUM");
  const std::shared_ptr<SigningArgs> sign = add_signing_options(*bundle, false);
  // CLI11 fills positional arguments in the order they are added: MEDIUM must come before OUT, or
  // the two paths would change places on the command line.
  add_path(*bundle, "MEDIUM", request->medium, PathKind::any,
           "Folder holding the medium and setup.exe, or a bundle or CD image of one")
      ->required();
  add_path(*bundle, "OUT", request->out, PathKind::file, "The program to write")->required();
  set_examples(*bundle, {{"Write the demo medium as one download, with the 32-bit setup.exe:",
                          "weiherix-medium medium bundle demo-medium weiherix-demo.exe"}});
  // The copy capture takes the shared pointers and the option pointer; context is held by
  // reference and must outlive the parsing, during which CLI11 runs this callback.
  bundle->callback([=, &context] {
    ProgressDisplay progress(context);
    medium::BundleOptions options{host::path_from_utf8(request->medium),
                                  host::path_from_utf8(request->out), request->breite};
    options.progress = progress.callback();
    // options.launcher is left untouched unless --launcher was given, so that write_bundle can
    // tell a chosen launcher from the default that the help describes.
    if (launcher_option->count()) options.launcher = host::path_from_utf8(*launcher);
    options.signing = signing_of(*sign);
    const medium::BundleWritten written = medium::write_bundle(options);
    // The progress display goes before the first line of the report is printed, so that the two do
    // not mix on a terminal.
    progress.clear();
    // The check concerns the medium that went in, so its path is named here; the path of the
    // program written appears only in the "bundle" line below.
    context.exit_code = print_checked(written, request->medium, context);
    // After a failure neither the "bundle" line nor the signatures are printed, as they would
    // speak of a program that was not properly written.
    if (context.exit_code != kExitOk) return;
    context.report() << "bundle: " << request->out << " (" << written.files << " files, "
                     << written.bytes << " bytes)\n";
    print_signatures(written.signatures, context);
  });
}

// Declares "medium iso" on the same pattern as the bundle command: shared values, two positional
// paths in order, optional signing, and a callback that writes, clears the progress, prints the
// check and then names the result.
void add_iso_command(CLI::App& medium, Context& context) {
  CLI::App* iso = medium.add_subcommand(
      "iso",
      "Write a CD image OUT.iso of the folder MEDIUM through xorriso: ISO 9660 with Joliet "
      "(and Rock Ridge) names, volume label WEIHERIX. MEDIUM must pass \"medium verify\"; "
      "nothing is written when it does not or xorriso fails. With SOURCE_DATE_EPOCH set, "
      "every date of the image is that time, so that the same medium gives the same image");
  struct Args {
    std::string medium, out;
  };
  auto args = std::make_shared<Args>();
  add_path(*iso, "MEDIUM", args->medium, PathKind::any,
           "Folder holding the medium (and setup.exe), or a bundle or CD image of one")
      ->required();
  add_path(*iso, "OUT", args->out, PathKind::file, "The image to write")->required();
  set_examples(*iso, {{"Write the demo medium as a CD image:",
                       "weiherix-medium medium iso demo-medium weiherix-demo.iso"}});
  const std::shared_ptr<SigningArgs> sign = add_signing_options(*iso, false);
  iso->callback([args, sign, &context] {
    std::optional<std::int64_t> dates;
    // The dates are settled first: a refusal ends the command before the progress display starts
    // and before write_image is called. `dates` stays empty unless source_date_epoch fills it.
    if (!source_date_epoch(context, dates)) return;
    ProgressDisplay progress(context);
    // Designated initializers must follow the order in which the fields are declared, so a new
    // field has to be put in at its own place here.
    const medium::ImageWritten written =
        medium::write_image({.medium = host::path_from_utf8(args->medium),
                             .out = host::path_from_utf8(args->out),
                             .dates = dates,
                             .signing = signing_of(*sign),
                             .progress = progress.callback()});
    progress.clear();
    context.exit_code = print_checked(written, args->medium, context);
    if (context.exit_code != kExitOk) return;
    context.report() << "image: " << args->out << " (volume " << medium::kIsoVolume << ", "
                     << written.bytes << " bytes)\n";
    print_signatures(written.signatures, context);
  });
}

// Declares "medium sign", which changes the programs inside the folder and so takes a folder only,
// no bundle or image. It passes true to add_signing_options where the bundle and iso commands pass
// false.
void add_sign_command(CLI::App& medium, Context& context) {
  CLI::App* sign = medium.add_subcommand(
      "sign",
      "Sign the programs of the medium folder MEDIUM in place: setup.exe, and launcher.exe when "
      "it is there, each unless it carries a valid signature already");
  auto folder = std::make_shared<std::string>();
  add_path(*sign, "MEDIUM", *folder, PathKind::folder, "Folder holding the medium and setup.exe")
      ->required();
  const std::shared_ptr<SigningArgs> args = add_signing_options(*sign, true);
  set_examples(*sign,
               {{"Sign the setup.exe of a medium with a key in a PEM file:",
                 "weiherix-medium medium sign --sign vendor.pem key.pem demo-medium"},
                {"The same, timestamped:",
                 "weiherix-medium medium sign --sign v.pem k.pem --timestamp URL demo-medium"}});
  sign->callback([folder, args, &context] {
    // The result of signing_of is dereferenced at once and so must hold a value here; the bundle
    // and iso commands hand it on as it is, because they also work without signing.
    const medium::Signed done =
        medium::sign_medium({host::path_from_utf8(*folder), *signing_of(*args)});
    context.exit_code = finish(done, context);
    // These lines are printed whatever the exit code, unlike a medium's summary, so what was
    // reported of one program still shows when another fails.
    for (const std::string& line : done.lines) context.report() << line << '\n';
  });
}

}  // namespace

// Declares the command "medium" and those below it, and gives it back to the caller. Nothing is
// built or checked here: the work sits in callbacks that CLI11 runs once the command line has been
// parsed.
CLI::App& add_medium_command(CLI::App& app, Context& context) {
  CLI::App* medium = app.add_subcommand(
      "medium",
      "A whole installation medium: the archive pair, the documents, the initial data set");
  // Exactly one command must follow: "medium" alone is a parse error, which usage_message words as
  // a missing command with the list of names.
  medium->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Args {
    // build and verify share this one object: `dir` is OUTDIR for the first and DIR for the
    // second. That works because one command line runs only one of them.
    std::string source, texts, dir;
  };
  auto args = std::make_shared<Args>();

  CLI::App* build = medium->add_subcommand(
      "build",
      "Build a medium into OUTDIR from SOURCE: archiv.lst (packed as by \"archive pack\"; "
      "its source text.txt is the compiled text source), texte.tsv, dokumente/ (the four "
      "PDF documents) and, when present, daten/ (saved as the initial data set TEI00000). "
      "The checksum list w_eiherX.sum names every file with its length and XXH3-128 "
      "checksum. The medium is checked as by \"medium verify\" before it replaces the medium "
      "files in OUTDIR; nothing is written when a step or the check fails");
  CLI::Option* texts = add_path(*build, "--texts", args->texts, PathKind::file,
                                "Text source to compile, instead of SOURCE/texte.tsv");
  add_path(*build, "SOURCE", args->source, PathKind::folder, "Source folder of the medium")
      ->required();
  add_path(*build, "OUTDIR", args->dir, PathKind::folder,
           "Folder for the medium, created if missing")
      ->required();
  set_examples(*build,
               {{"Build the demo medium with the shipped texts:",
                 "weiherix-medium medium build --texts data/texte.tsv data/demo demo-medium"}});
  // `texts` is a plain pointer to an option that the command owns, so it stays valid while the
  // command exists and its callback can run.
  build->callback([args, texts, &context] {
    const medium::MediumBuilt built = medium::build_medium(
        {host::path_from_utf8(args->source),
         texts->count() ? std::optional(host::path_from_utf8(args->texts)) : std::nullopt,
         host::path_from_utf8(args->dir)});
    // The line ends in a colon because print_report sets the summary below it, each line indented
    // by two blanks. It must therefore come first, and only for a medium that was built.
    if (built.ok()) context.report() << "medium written to " << args->dir << ":\n";
    context.exit_code = print_report(built, context);
  });

  CLI::App* verify = medium->add_subcommand(
      "verify",
      "Check a medium as the setup will read it and name every problem: the archive pair, "
      "its first entry text.txt (seven categories E F H I K T U, every text the setup uses), "
      "the four documents (warning only), the initial data set TEI00000 with the version "
      "of its master record, and every file against the checksum list w_eiherX.sum when the "
      "medium has one; and of each program (setup.exe, launcher.exe, a bundle itself) whether "
      "it is signed, by whom and whether timestamped. A bundle (medium bundle) is unpacked "
      "into a temporary folder, which goes when the check ends, and checked as the medium it "
      "carries, its launcher too; so is a CD image (medium iso), extracted by xorriso, whose "
      "links are no files of the medium");
  add_path(*verify, "DIR", args->dir, PathKind::any,
           "Folder holding the medium, a bundle or a CD image")
      ->required();
  add_json_flag(*verify, context);
  set_examples(*verify, {{"Check the demo medium:", "weiherix-medium medium verify demo-medium"},
                         {"Check a download as the launcher will unpack it:",
                          "weiherix-medium medium verify weiherix-demo.exe"}});
  verify->callback([args, &context] {
    ProgressDisplay progress(context);
    const medium::MediumVerified verified =
        medium::verify_medium(host::path_from_utf8(args->dir), progress.callback());
    progress.clear();
    // The JSON is written before the outcome is looked at, so a medium that fails the check gets
    // its full report too, with its problems in it.
    if (context.json) print_json(verified, args->dir, context);
    if (verified.ok()) context.report() << "ok: " << args->dir << '\n';
    context.exit_code = print_report(verified, context);
    // name_the_failed comes last, after print_report has set the exit code, and adds the path that
    // was checked to a failure.
    if (context.exit_code != kExitOk)
      name_the_failed(verified, args->dir, "not a sound medium", context);
  });
  // CLI11 keeps commands in the order they are added, and the man page lists them in that order,
  // so moving these calls moves the sections of the page.
  add_bundle_command(*medium, context);
  add_iso_command(*medium, context);
  add_sign_command(*medium, context);
  add_release_command(*medium, context);
  return *medium;
}

}  // namespace cli
