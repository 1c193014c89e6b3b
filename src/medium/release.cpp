/*
 * Builds a release as one set: medium folder, CD image, bundle, bill of materials and list of
 * SHA-256 sums. write_release() settles the inputs, then runs the parts of Release in a fixed
 * order, since each reads what earlier ones left in the working folder. The medium, image and
 * bundle are verified after writing; the bill and the sums are read back. Only when all five are
 * there does place() move them into the output folder. Problems gather in the one ReleaseWritten
 * that the parts share, with working paths renamed to the output folder.
 */
#include "medium/release.h"

#include <algorithm>
#include <array>
#include <sstream>
#include <system_error>

#include "formats/bundle.h"
#include "formats/sha256.h"
#include "medium/image_writer.h"
#include "medium/medium_build.h"
#include "medium/medium_check.h"
#include "medium/working_folder.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWorkPrefix = "~wx-release.";

// The digest of a whole file, read piece by piece.
std::optional<formats::Sha256> file_digest(const fs::path& path) {
  // Nothing is returned when the file cannot be opened or a read fails. A read of 0 bytes is the
  // end of the file, so an empty file gives the digest of no bytes.
  host::InputFile file;
  if (file.open(path)) return std::nullopt;
  formats::Sha256Hasher hasher;
  std::vector<std::uint8_t> buffer(host::kBufferSize);
  for (;;) {
    std::size_t count = 0;
    if (file.read(buffer, count)) return std::nullopt;
    if (count == 0) return hasher.finish();
    hasher.update(std::span(buffer).first(count));
  }
}

// The files below `path` (itself when it is one) as paths relative to `dir`, in the order
// of their names.
bool collect_files(const fs::path& dir, const fs::path& name, std::vector<fs::path>& files) {
  // With an empty name this is dir itself, and the files come out relative to it, as
  // build_medium_part() uses it.
  const fs::path path = dir / name;
  if (host::is_file(path)) {
    files.push_back(name);
    return true;
  }
  std::vector<fs::directory_entry> entries;
  // On failure, files keeps what was found so far, so its content counts only when the result is
  // true.
  if (host::list_folder(path, entries)) return false;
  std::vector<fs::path> names;
  for (const fs::directory_entry& e : entries) names.push_back(e.path().filename());
  // The order in which a file system lists a folder is not fixed; sorting at each level makes the
  // list the same on each run. A folder with b and a/z gives a/z, then b.
  std::sort(names.begin(), names.end());
  for (const fs::path& below : names) {
    if (!collect_files(dir, name / below, files)) return false;
  }
  return true;
}

// The parts of a run: what it reports names the working folder as OUTDIR, as given.
class Release {
 public:
  // options and written are kept by reference and must outlive the Release.
  Release(const ReleaseOptions& options, const fs::path& target, ReleaseWritten& written)
      : options_(options),
        work_(target, std::string(kWorkPrefix)),
        target_(target),
        written_(written) {}

  bool prepare();
  bool build_medium_part();
  bool image_part();
  bool bundle_part(const fs::path& launcher);
  bool sbom_part();
  bool sums_part();
  bool place();

  void set_setup(const fs::path& setup) { setup_ = setup; }

 private:
  fs::path neu(std::string_view name) const { return work_.neu(host::path_from_utf8(name)); }
  // Takes what an operation on the working folder found, named as in OUTDIR; a problem
  // said already (a warning of each check, say) is said once.
  void take(const Outcome& outcome);
  std::string shown(std::string text) const;
  bool verified(const fs::path& part);
  bool copy_setup(const fs::path& into);

  const ReleaseOptions& options_;
  WorkingFolder work_;
  // target_ is the absolute output folder used for file work; messages use options_.out, the path
  // as typed.
  fs::path target_, setup_;
  ReleaseWritten& written_;
  // The finished parts in the order they were made, handed to the result only once place() has
  // succeeded.
  std::vector<ReleasePart> parts_;
};

std::string Release::shown(std::string text) const {
  // The common parent of all new parts. With the output folder given as rel, the working path of a
  // part X comes out as rel/X.
  const std::string from = host::utf8_of(neu(kReleaseMedium).parent_path());
  const std::string to = host::utf8_of(options_.out);
  // The search goes on behind the inserted path, so an output path that contains the working path
  // cannot make it loop.
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

void Release::take(const Outcome& outcome) {
  for (const Problem& p : outcome.problems) {
    // Renamed before the comparison, so that a problem is measured against the texts already
    // stored in their final form. Severity counts too: a warning and an error of the same wording
    // are both kept.
    const Problem named{p.severity, shown(p.text)};
    if (std::none_of(written_.problems.begin(), written_.problems.end(), [&](const Problem& q) {
          return q.severity == named.severity && q.text == named.text;
        })) {
      written_.problems.push_back(named);
    }
  }
  for (const std::string& line : outcome.done) written_.done.push_back(shown(line));
}

bool Release::prepare() {
  // An earlier release that was cut off is settled before a new working folder is prepared, and
  // the line about it goes straight into the result.
  if (const host::HostResult error = WorkingFolder::finish_interrupted(
          target_, std::string(kWorkPrefix), "release", written_.done)) {
    written_.error(host::message(*error));
    return false;
  }
  std::vector<std::string> warnings;
  if (const host::HostResult error = work_.prepare(warnings)) {
    written_.error(host::message(*error));
    return false;
  }
  for (const std::string& w : warnings) written_.warning(w);
  return true;
}

// Checks a part as medium verify does.
bool Release::verified(const fs::path& part) {
  const MediumVerified checked = verify_medium(part);
  // Taken before the result is looked at, so that warnings of a passing check are reported as
  // well.
  take(checked);
  if (checked.ok()) return true;
  written_.error(shown(host::utf8_of(part)) +
                 ": does not pass \"medium verify\" after it was written");
  return false;
}

bool Release::copy_setup(const fs::path& into) {
  const std::optional<std::string> bytes = host::read_whole_file(setup_);
  if (!bytes) {
    written_.error(host::utf8_of(setup_) + ": " + host::unreadable_file(setup_));
    return false;
  }
  // Forced to the disk, as the parts must be there before place() moves them.
  if (const host::HostResult e = host::write_file_replacing(into, *bytes, host::Forced::yes)) {
    written_.error(shown(host::message(*e)));
    return false;
  }
  return true;
}

bool Release::build_medium_part() {
  const fs::path medium = neu(kReleaseMedium);
  const MediumBuilt built =
      build_medium({.source = options_.source, .texts = options_.texts, .out = medium});
  take(built);
  // The medium must be complete before setup.exe joins it and before the image and bundle are made
  // from it.
  if (!built.ok()) return false;
  ReleasePart part{std::string(kReleaseMedium) + "/"};
  const fs::path setup = medium / host::path_from_utf8(formats::kSetupProgramm);
  if (options_.signing) {
    std::optional<fs::path> ship;
    const Signed done = signed_program(*options_.signing, setup_, setup,
                                       std::string(formats::kSetupProgramm), ship);
    take(done);
    // No ship means that signing failed. When ship is the source program itself, it can go out as
    // it is, and nothing stands in the medium yet, so it is copied there.
    if (!ship || (*ship == setup_ && !copy_setup(setup))) return false;
    part.signatures = done.lines;
  } else if (!copy_setup(setup)) {
    return false;
  }
  // Comes after setup.exe is in the folder, so that the check sees the medium as it will be
  // shipped.
  if (!verified(medium)) return false;
  std::vector<fs::path> files;
  collect_files(medium, {}, files);
  part.files = files.size();
  // The size of the part is the sum of its files' sizes, setup.exe included.
  for (const fs::path& f : files) part.bytes += host::status_of(medium / f).size;
  parts_.push_back(part);
  return true;
}

bool Release::image_part() {
  // The medium's programs are signed already: the image takes them as they are.
  const fs::path image = neu(kReleaseImage);
  // Reads the medium in the working folder, so build_medium_part() must have succeeded before.
  const ImageWritten made =
      write_image({.medium = neu(kReleaseMedium), .out = image, .dates = options_.dates});
  take(made);
  if (!made.ok() || !verified(image)) return false;
  parts_.push_back({std::string(kReleaseImage), 0, made.bytes, {}});
  return true;
}

bool Release::bundle_part(const fs::path& launcher) {
  const fs::path bundle = neu(kReleaseBundle);
  // The launcher comes from outside the medium, so the signing options are handed on here, unlike
  // for the image.
  const BundleWritten made = write_bundle({.medium = neu(kReleaseMedium),
                                           .out = bundle,
                                           .breite = options_.breite,
                                           .launcher = launcher,
                                           .signing = options_.signing});
  take(made);
  if (!made.ok() || !verified(bundle)) return false;
  ReleasePart part{std::string(kReleaseBundle), made.files, made.bytes, {}};
  // Its setup.exe is the medium's, whose line the medium has.
  for (const std::string& line : made.signatures) {
    // Signature lines begin with the name of the file they speak of; the colon keeps out a name
    // that merely starts like the bundle's.
    if (line.starts_with(std::string(kReleaseBundle) + ":")) part.signatures.push_back(line);
  }
  parts_.push_back(part);
  return true;
}

// The bill of materials of the bundle, which carries every program and file of the release;
// read back as it was written.
bool Release::sbom_part() {
  SbomOptions asked = options_.sbom;
  // Set on a copy of the options: a target the caller gave is replaced by the new bundle, which
  // must exist by now.
  asked.target = neu(kReleaseBundle);
  const Sbom made = make_sbom(asked);
  take(made);
  if (!made.ok()) return false;
  const fs::path path = neu(kReleaseSbom);
  if (const host::HostResult e =
          host::write_file_replacing(path, made.document, host::Forced::yes)) {
    written_.error(shown(host::message(*e)));
    return false;
  }
  // A failed read gives no value, which is unequal to the document too, so this one test covers
  // both an unreadable and a differing file.
  if (host::read_whole_file(path) != made.document) {
    written_.error(shown(host::utf8_of(path)) + ": cannot read back");
    return false;
  }
  parts_.push_back({std::string(kReleaseSbom), made.files, made.document.size(), {}});
  return true;
}

bool Release::sums_part() {
  const fs::path dir = neu(kReleaseMedium).parent_path();
  std::string problem;
  // Taken before the list itself is written, so the list has no line of its own. The medium's
  // files come first, then image, bundle and bill of materials.
  const std::optional<std::string> sums =
      sha256_sums(dir,
                  {host::path_from_utf8(kReleaseMedium), host::path_from_utf8(kReleaseImage),
                   host::path_from_utf8(kReleaseBundle), host::path_from_utf8(kReleaseSbom)},
                  problem);
  const fs::path path = neu(kReleaseSums);
  if (!sums) {
    written_.error(shown(problem));
    return false;
  }
  if (const host::HostResult e = host::write_file_replacing(path, *sums, host::Forced::yes)) {
    written_.error(shown(host::message(*e)));
    return false;
  }
  // Read back, every line checked against the file it names.
  const std::optional<std::string> back = host::read_whole_file(path);
  std::size_t lines = 0;
  // When the list cannot be read, the stream is empty, the loop does not run, and the comparison
  // behind it reports the failure.
  std::istringstream in(back.value_or(""));
  for (std::string line; std::getline(in, line); ++lines) {
    // A line is 64 hex digits, two spaces and the name, which therefore starts at 66. A line of 66
    // characters or fewer names no file and counts as a mismatch.
    const std::optional<formats::Sha256> digest =
        line.size() > 66 ? file_digest(dir / host::path_from_utf8(line.substr(66))) : std::nullopt;
    if (!digest || formats::hex(*digest) != line.substr(0, 64)) {
      written_.error(shown(host::utf8_of(path)) +
                     ": does not match the release after it was "
                     "written: " +
                     line.substr(std::min<std::size_t>(66, line.size())));
      return false;
    }
  }
  // The loop checks only the lines that are there; this catches a list that lost whole lines.
  if (!back || *back != *sums) {
    written_.error(shown(host::utf8_of(path)) + ": cannot read back");
    return false;
  }
  parts_.push_back({std::string(kReleaseSums), lines, back->size(), {}});
  return true;
}

// Moves the parts into OUTDIR, whole or not at all: the old parts go aside first, a medium
// folder whole, and come back when a new one cannot take its place.
bool Release::place() {
  std::vector<WorkingFolder::Move> aside, placed;
  for (const std::string_view name :
       {kReleaseMedium, kReleaseImage, kReleaseBundle, kReleaseSbom, kReleaseSums}) {
    const fs::path key = host::path_from_utf8(name);
    // Only parts that exist are put aside, while all five are placed, so each earlier step must
    // have succeeded. Other files in the output folder are in neither list and stay.
    if (host::present(target_ / key)) aside.push_back({key, target_ / key});
    placed.push_back({key, target_ / key});
  }
  if (const host::HostResult error = work_.place(aside, placed, WorkingFolder::Folders::move)) {
    written_.error(shown(host::message(*error)));
    return false;
  }
  // The release is in place, so a leftover working folder does not make it fail.
  if (const host::HostResult rest = work_.clean_up()) written_.warning(host::message(*rest));
  written_.parts = parts_;
  return true;
}

}  // namespace

// One line for each file, folders walked down to their files. On failure the text collected so far
// is dropped and problem names the path; on success problem is left untouched.
std::optional<std::string> sha256_sums(const fs::path& dir, const std::vector<fs::path>& names,
                                       std::string& problem) {
  std::vector<fs::path> files;
  for (const fs::path& name : names) {
    if (!collect_files(dir, name, files)) {
      problem = host::utf8_of(dir / name) + ": " + host::unreadable_folder(dir / name);
      return std::nullopt;
    }
  }
  std::string sums;
  for (const fs::path& file : files) {
    const std::optional<formats::Sha256> digest = file_digest(dir / file);
    if (!digest) {
      problem = host::utf8_of(dir / file) + ": " + host::unreadable_file(dir / file);
      return std::nullopt;
    }
    std::string name;
    // Joined by hand with "/" so that the list reads the same on Windows: the elements medium and
    // a give "medium/a".
    for (const fs::path& part : file) name += (name.empty() ? "" : "/") + host::utf8_of(part);
    sums += formats::hex(*digest) + "  " + name + "\n";
  }
  return sums;
}

// Input problems return before a working folder is made, so the output folder is untouched by
// them. From prepare() on, a failure adds "no release written" behind its cause.
ReleaseWritten write_release(const ReleaseOptions& options) {
  ReleaseWritten written;
  const auto nothing_written = [&written] {
    written.error("no release written");
    return written;
  };
  const std::string build = options.breite == Breite::x86 ? "windows32" : "windows";
  if (!host::is_folder(options.source)) {
    written.error(host::utf8_of(options.source) + ": " + host::unreadable_folder(options.source));
    return written;
  }
  // Asked for early, so that a missing tool does not come to light only after the medium has been
  // built.
  if (const std::optional<std::string> p = image_tools_problem(options.signing)) {
    written.error(*p);
    return written;
  }
  const std::optional<fs::path> setup =
      program_for_bundle(options.source, formats::kSetupProgramm, options.breite);
  // A launcher given in the options wins over the one found for the source folder.
  const std::optional<fs::path> launcher =
      options.launcher ? options.launcher
                       : program_for_bundle(options.source, kLauncherName, options.breite);
  if (!setup || !launcher) {
    written.error(host::utf8_of(options.source) + ": no " +
                  std::string(setup ? kLauncherName : formats::kSetupProgramm) +
                  " in the source folder or in the " + build + " build");
    return written;
  }
  std::error_code error;
  fs::path target = fs::absolute(options.out, error).lexically_normal();
  // With the current folder /w, "." becomes /w/. and then /w/, which has no file name, so its
  // parent /w is taken.
  if (!target.has_filename()) target = target.parent_path();  // "out/" is the folder "out"
  if (error) {
    written.error(host::utf8_of(options.out) + ": " + error.message());
    return written;
  }
  Release release(options, target, written);
  release.set_setup(*setup);
  // The order is fixed: image and bundle read the medium, the bill of materials reads the bundle,
  // and the sums cover all four. The first failure skips the rest.
  if (!release.prepare() || !release.build_medium_part() || !release.image_part() ||
      !release.bundle_part(*launcher) || !release.sbom_part() || !release.sums_part()) {
    return nothing_written();
  }
  // The result needs no look here, as place() has put its error into written.
  release.place();
  return written;
}

}  // namespace medium
