#include "medium/bundle_writer.h"

#include <array>
#include <vector>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "formats/sicherung.h"
#include "medium/bundle_reader.h"
#include "medium/bundle_streams.h"
#include "medium/medium_check.h"
#include "medium/open_medium.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSigner = "osslsigncode";

// The files of a medium in the order the bundle holds them, code page 1252.
std::vector<std::string> bundle_names() {
  std::vector<std::string> names = {std::string(formats::kSetupProgramm),
                                    std::string(formats::kKatalogDatei),
                                    std::string(formats::kDatenDatei)};
  for (const std::string& name : formats::dokumente()) names.push_back(name);
  const std::string set = formats::satz_name(0);
  names.push_back(set + std::string(formats::kKopfEndung));
  names.push_back(set + std::string(formats::kDatenEndung));
  names.push_back(std::string(formats::kPruefsummenDatei));
  return names;
}

class Fehler {
 public:
  explicit Fehler(BundleWritten& written) : written_(written) {}
  BundleWritten& operator()(const std::string& text) {
    written_.error(text);
    return written_;
  }

 private:
  BundleWritten& written_;
};

// Copies the launcher to the start of the bundle; its length, or nothing after the
// message.
std::optional<std::uint64_t> copy_launcher(const fs::path& launcher, host::OutputFile& out,
                                           Fehler& fehler) {
  const host::Status status = host::status_of(launcher);
  host::InputFile in;
  std::vector<std::uint8_t> piece(host::kBufferSize);
  std::uint64_t laenge = 0;
  bool read = status.kind == host::Kind::file && !in.open(launcher);
  for (std::size_t count = 1; read && count > 0; laenge += count) {
    read = !in.read(piece, count);
    if (!read) break;
    if (host::HostResult e = out.write(std::span(piece).first(count))) {
      return fehler(host::message(*e)), std::nullopt;
    }
  }
  // A read that ended before the file's size looks like its end.
  if (!read || laenge != status.size) {
    return fehler(host::utf8_of(launcher) + ": cannot read"), std::nullopt;
  }
  return laenge;
}

// Appends the stream of the file at `path` to `out` and gives its directory entry, at
// `offset` in the payload; nothing after the message.
std::optional<formats::BundleEintrag> pack_file(const std::string& name, const fs::path& path,
                                                std::uint64_t offset, host::OutputFile& out,
                                                ProgressMeter& meter, Fehler& fehler) {
  const host::Status status = host::status_of(path);
  host::InputFile in;
  PackedFile packed;
  if (status.kind != host::Kind::file || in.open(path)) {
    return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
  }
  if (host::HostResult e = zlib_stream(in, path, out, packed, meter)) {
    return fehler(host::message(*e)), std::nullopt;
  }
  // A read that ended before the file's size looks like its end: the bundle would carry
  // the file cut.
  if (packed.laenge != status.size) {
    return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
  }
  return formats::BundleEintrag{name, offset, packed.gepackt, packed.laenge, packed.summe};
}

// The medium's files that the bundle carries, with their paths, in its order.
std::vector<std::pair<std::string, fs::path>> carried(const fs::path& medium,
                                                      const fs::path& setup) {
  std::vector<std::pair<std::string, fs::path>> files;
  for (const std::string& name : bundle_names()) {
    const fs::path path = name == formats::kSetupProgramm
                              ? setup
                              : medium / host::path_from_utf8(cp1252::to_utf8(name));
    if (host::present(path)) files.emplace_back(name, path);  // a medium may lack a document
  }
  return files;
}

// Writes the bundle into `out`: the launcher, each file's stream as it is compressed, the
// directory and the trailer; no file is held whole. False after the message.
bool write_payload(const fs::path& launcher,
                   const std::vector<std::pair<std::string, fs::path>>& files,
                   host::OutputFile& out, const ProgressReport& progress, Fehler& fehler) {
  const std::optional<std::uint64_t> nutzlast = copy_launcher(launcher, out, fehler);
  if (!nutzlast) return false;
  std::uint64_t total = 0;
  for (const auto& [name, path] : files) total += host::status_of(path).size;
  ProgressMeter meter(progress, "compressing", total);
  std::vector<formats::BundleEintrag> eintraege;
  std::uint64_t offset = 0;
  for (const auto& [name, path] : files) {
    const std::optional<formats::BundleEintrag> e =
        pack_file(name, path, offset, out, meter, fehler);
    if (!e) return false;
    eintraege.push_back(*e);
    offset += e->gepackt;
  }
  const std::string verzeichnis = formats::encode_bundle_verzeichnis(eintraege);
  std::array<std::uint8_t, formats::kBundleTrailerGroesse> trailer{};
  formats::BundleTrailer{*nutzlast, verzeichnis.size(),
                         formats::bundle_verzeichnissumme(formats::as_bytes(verzeichnis))}
      .encode(trailer);
  for (const std::span<const std::uint8_t> part :
       {formats::as_bytes(verzeichnis), std::span<const std::uint8_t>(trailer)}) {
    if (host::HostResult e = out.write(part)) return fehler(host::message(*e)), false;
  }
  return true;
}

// Whether the file is a bundle the launcher will find again; when it is not, the message
// begins with `unsound`.
bool readable(const fs::path& path, const std::string& unsound, Fehler& fehler) {
  BundleFile file;
  if (file.open(path)) return fehler(host::utf8_of(path) + ": cannot read back"), false;
  formats::BundleLage lage;
  if (const std::optional<formats::Problem> p =
          formats::check_bundle(file.size(), file.reader(), lage)) {
    return fehler(unsound + p->text), false;
  }
  return true;
}

// Whether the launcher can head a bundle.
bool launcher_fits(const fs::path& launcher, Fehler& fehler) {
  BundleFile file;
  if (file.open(launcher)) return fehler(host::utf8_of(launcher) + ": cannot read"), false;
  if (const std::optional<formats::Problem> p =
          formats::launcher_problem(file.size(), file.reader())) {
    return fehler(host::utf8_of(launcher) + ": cannot carry a bundle: " + p->text), false;
  }
  return true;
}

// The temporary files beside OUT, gone when the command ends, whatever its outcome.
struct Temporaries {
  fs::path unsigned_, signed_;
  ~Temporaries() {
    host::remove(unsigned_);
    host::remove(signed_);
  }
};

}  // namespace

std::optional<fs::path> program_for_bundle(const fs::path& medium, std::string_view name,
                                           Breite breite) {
  const fs::path own = medium / name;
  if (host::is_file(own)) return own;
  const std::optional<fs::path> self = host::own_program();
  if (!self) return std::nullopt;
  const fs::path built =
      (self->parent_path() / (breite == Breite::x86 ? kBuild32 : kBuild64) / name)
          .lexically_normal();
  if (host::is_file(built)) return built;
  return std::nullopt;
}

BundleWritten write_bundle(const BundleOptions& options) {
  BundleWritten written;
  Fehler fehler(written);
  const std::string shown = host::utf8_of(options.medium);
  const fs::path& ziel = options.out;
  const std::string_view build = options.breite == Breite::x86 ? "windows32" : "windows";
  // A bundle or an image is bundled as the medium it carries.
  OpenedMedium opened(options.medium, {.progress = options.progress});
  if (opened.problem()) return fehler(opened.problem()->text);
  const fs::path& medium = opened.folder();
  const std::optional<fs::path> setup =
      program_for_bundle(medium, formats::kSetupProgramm, options.breite);
  if (!setup) {
    return fehler(shown + ": no setup.exe in the medium or in the " + std::string(build) +
                  " build");
  }
  const std::optional<fs::path> launcher =
      options.launcher ? options.launcher
                       : program_for_bundle(medium, kLauncherName, options.breite);
  if (!launcher) {
    return fehler("no launcher.exe in the medium or in the " + std::string(build) +
                  " build: give --launcher");
  }
  std::optional<fs::path> signer;
  if (options.cert) {
    signer = host::find_program(kSigner);
    if (!signer) return fehler("cannot sign: osslsigncode is not installed");
  }
  // The launcher is looked at before the medium is read.
  if (!launcher_fits(*launcher, fehler)) return written;
  MediumReport checked = check_medium(medium, {.progress = options.progress});
  opened.show_in(checked);
  written.add(checked);
  written.summary = checked.summary;
  if (!checked.ok()) return fehler(shown + ": the medium does not pass \"medium verify\"");

  const std::vector<std::pair<std::string, fs::path>> files = carried(medium, *setup);
  const std::string name = host::utf8_of(ziel.filename());
  Temporaries temp{ziel.parent_path() / host::path_from_utf8(name + ".~wx-bundle"),
                   ziel.parent_path() / host::path_from_utf8(name + ".~wx-signed")};
  {
    host::OutputFile out(host::OutputFile::Sync::later);
    if (host::HostResult e = out.create(temp.unsigned_)) return fehler(host::message(*e));
    if (!write_payload(*launcher, files, out, options.progress, fehler)) return written;
    if (host::HostResult e = out.finish()) return fehler(host::message(*e));
  }
  if (host::HostResult e = host::force_to_disk(temp.unsigned_)) return fehler(host::message(*e));
  if (!readable(temp.unsigned_, host::utf8_of(*launcher) + ": cannot carry a bundle: ", fehler)) {
    return written;
  }
  const std::uint64_t bytes = host::status_of(temp.unsigned_).size;
  fs::path fertig = temp.unsigned_;
  if (signer) {
    int code = 0;
    const std::vector<std::string> args = {"sign",
                                           "-certs",
                                           host::utf8_of(*options.cert),
                                           "-key",
                                           host::utf8_of(*options.key),
                                           "-in",
                                           host::utf8_of(temp.unsigned_),
                                           "-out",
                                           host::utf8_of(temp.signed_)};
    if (host::HostResult e = host::run_program(*signer, args, {}, code)) {
      return fehler(host::message(*e));
    }
    if (code != 0) return fehler("osslsigncode failed with exit code " + std::to_string(code));
    if (!readable(temp.signed_, host::utf8_of(temp.signed_) + ": no sound bundle: ", fehler)) {
      return written;
    }
    if (host::HostResult e = host::force_to_disk(temp.signed_)) return fehler(host::message(*e));
    fertig = temp.signed_;
  }
  if (host::HostResult e = host::rename(fertig, ziel)) return fehler(host::message(*e));
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.files = files.size();
  written.bytes = bytes;
  written.signed_ = signer.has_value();
  return written;
}

}  // namespace medium
