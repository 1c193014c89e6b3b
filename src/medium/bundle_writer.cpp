#include "medium/bundle_writer.h"

#include <array>
#include <vector>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/endian.h"
#include "formats/medium.h"
#include "formats/pe_checksum.h"
#include "formats/pe_image.h"
#include "formats/sicherung.h"
#include "medium/bundle_reader.h"
#include "medium/bundle_streams.h"
#include "medium/medium_check.h"
#include "medium/open_medium.h"
#include "medium/paths.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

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
  // An error of the host files; one of the temporary file that is to become OUT names OUT.
  BundleWritten& operator()(const host::HostError& error) {
    return (*this)(temp_ ? message_as(error, *temp_, *out_) : host::message(error));
  }
  void name_as(const fs::path& temp, const fs::path& out) {
    temp_ = &temp;
    out_ = &out;
  }

 private:
  BundleWritten& written_;
  const fs::path* temp_ = nullptr;
  const fs::path* out_ = nullptr;
};

// Copies the file (the launcher, a stream) into `out`; its length, or nothing after the
// message.
std::optional<std::uint64_t> copy_into(const fs::path& path, host::OutputFile& out,
                                       Fehler& fehler) {
  const host::Status status = host::status_of(path);
  host::InputFile in;
  std::vector<std::uint8_t> piece(host::kBufferSize);
  std::uint64_t laenge = 0;
  bool read = status.kind == host::Kind::file && !in.open(path);
  for (std::size_t count = 1; read && count > 0; laenge += count) {
    read = !in.read(piece, count);
    if (!read) break;
    if (host::HostResult e = out.write(std::span(piece).first(count))) {
      return fehler(*e), std::nullopt;
    }
  }
  // A read that ended before the file's size looks like its end.
  if (!read || laenge != status.size) {
    return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
  }
  return laenge;
}

// The kinds of stream tried for a file, the first preferred among equal sizes: the x86
// filter only where x86 code may be, in a Windows program or in the archive's data file,
// which carries the programs of the installation.
std::vector<formats::StromArt> kinds_for(const std::string& name, const fs::path& path) {
  using formats::StromArt;
  if (name == formats::kDatenDatei || host::read_file_start(path, 2) == "MZ") {
    return {StromArt::zlib, StromArt::lzma, StromArt::lzma_x86};
  }
  return {StromArt::zlib, StromArt::lzma};
}

// Whether LZMA is worth trying after zlib's stream: what zlib cannot shrink by a hundredth
// (pictures, PDF documents, archives: compressed already) LZMA shrinks by next to nothing
// either, at fifty times zlib's time.
bool worth_lzma(const PackedFile& zlib) { return zlib.gepackt < zlib.laenge - zlib.laenge / 100; }

// One file's stream of the kind `art`, written to `temp`; what it became, or nothing
// after the message.
std::optional<PackedFile> pack_as(formats::StromArt art, const fs::path& path, const fs::path& temp,
                                  ProgressCounter& meter, Fehler& fehler) {
  const host::Status status = host::status_of(path);
  host::InputFile in;
  PackedFile packed;
  if (status.kind != host::Kind::file || in.open(path)) {
    return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
  }
  host::OutputFile out;
  host::HostResult e = out.create(temp);
  if (!e) {
    e = art == formats::StromArt::zlib
            ? zlib_stream(in, path, out, packed, meter)
            : lzma_stream(in, path, out, packed, meter, art == formats::StromArt::lzma_x86,
                          status.size);
  }
  if (!e) e = out.finish();
  if (e) return fehler(*e), std::nullopt;
  // A read that ended before the file's size looks like its end: the bundle would carry
  // the file cut.
  if (packed.laenge != status.size) {
    return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
  }
  return packed;
}

// Appends the smallest stream of the file at `path` to `out` and gives its directory
// entry, at `offset` in the payload; nothing after the message. Each kind tried is
// written to a file of `kandidaten` of its own, so that no file or stream is held whole.
std::optional<formats::BundleEintrag> pack_file(const std::string& name, const fs::path& path,
                                                std::uint64_t offset, host::OutputFile& out,
                                                const std::vector<fs::path>& kandidaten,
                                                ProgressCounter& meter, Fehler& fehler) {
  const std::vector<formats::StromArt> kinds = kinds_for(name, path);
  std::optional<PackedFile> best;
  std::size_t beste = 0;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const std::optional<PackedFile> packed = pack_as(kinds[i], path, kandidaten[i], meter, fehler);
    if (!packed) return std::nullopt;
    if (!best || packed->gepackt < best->gepackt) best = packed, beste = i;
    if (kinds[i] == formats::StromArt::zlib && !worth_lzma(*packed)) {
      meter.add(packed->laenge * (kinds.size() - 1 - i));  // the reads not made
      break;
    }
  }
  const std::optional<std::uint64_t> kopiert = copy_into(kandidaten[beste], out, fehler);
  if (!kopiert) return std::nullopt;
  if (*kopiert != best->gepackt) {
    return fehler(host::utf8_of(kandidaten[beste]) + ": cannot read"), std::nullopt;
  }
  return formats::BundleEintrag{name,         offset,      best->gepackt,
                                best->laenge, best->summe, kinds[beste]};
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
// directory and the trailer; no file is held whole. The launcher's checksum field is
// summed over all of them, and written last. False after the message.
bool write_payload(const fs::path& launcher,
                   const std::vector<std::pair<std::string, fs::path>>& files,
                   const std::vector<fs::path>& kandidaten, host::OutputFile& out,
                   const ProgressCallback& progress, Fehler& fehler) {
  const std::string start = host::read_file_start(launcher, formats::kPeHeadersMax);
  const formats::PeRead pe =
      formats::read_pe_headers(formats::as_bytes(start), host::status_of(launcher).size);
  if (!pe.headers) return fehler(host::utf8_of(launcher) + ": cannot read"), false;
  formats::PeChecksum checksum(pe.headers->checksum_field);
  out.tap([&checksum](std::span<const std::uint8_t> bytes) { checksum.add(bytes); });
  const std::optional<std::uint64_t> nutzlast = copy_into(launcher, out, fehler);
  if (!nutzlast) return false;
  // Each file is read once for each kind of stream tried.
  std::uint64_t total = 0;
  for (const auto& [name, path] : files) {
    total += host::status_of(path).size * kinds_for(name, path).size();
  }
  ProgressCounter meter(progress, "compressing", total);
  std::vector<formats::BundleEintrag> eintraege;
  std::uint64_t offset = 0;
  for (const auto& [name, path] : files) {
    const std::optional<formats::BundleEintrag> e =
        pack_file(name, path, offset, out, kandidaten, meter, fehler);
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
    if (host::HostResult e = out.write(part)) return fehler(*e), false;
  }
  std::array<std::uint8_t, 4> summe{};
  formats::put_u32le(summe, checksum.value());
  if (host::HostResult e = out.write_at(pe.headers->checksum_field, summe)) {
    return fehler(*e), false;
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

// That the medium lacks the program `name` (setup.exe, launcher.exe), and where the user
// gets one: on Linux from the Windows build of that width, on Windows from a release.
std::string missing_program(std::string_view name, std::string_view build) {
  const std::string program(name);
  if (host::host_system() == host::HostSystem::windows) {
    return "no " + program + " in the medium: copy the " + program + " of a release into it";
  }
  return "no " + program + " in the medium or in the " + std::string(build) +
         " build (cmake --preset " + std::string(build) + " && cmake --build --preset " +
         std::string(build) + ")";
}

// The temporary files beside OUT, gone when the command ends, whatever its outcome.
struct Temporaries {
  fs::path unsigned_, signed_, setup;
  std::vector<fs::path> streams;  // the streams of one file, one of each kind tried
  ~Temporaries() {
    host::remove(unsigned_);
    host::remove(signed_);
    host::remove(setup);
    for (const fs::path& stream : streams) host::remove(stream);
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
  // The signing's files are checked with the signing, below.
  if (written.take(first_of({file_to_write(ziel),
                             options.launcher ? file_to_read(*options.launcher) : std::nullopt}))) {
    return written;
  }
  // A bundle or an image is bundled as the medium it carries.
  OpenedMedium opened(options.medium, {.progress = options.progress});
  if (written.take(opened.problem())) return written;
  const fs::path& medium = opened.folder();
  const std::optional<fs::path> setup =
      program_for_bundle(medium, formats::kSetupProgramm, options.breite);
  if (!setup) return fehler(shown + ": " + missing_program(formats::kSetupProgramm, build));
  const std::optional<fs::path> launcher =
      options.launcher ? options.launcher
                       : program_for_bundle(medium, kLauncherName, options.breite);
  if (!launcher) {
    return fehler(shown + ": " + missing_program(kLauncherName, build) + "; or give --launcher");
  }
  // The medium's own setup.exe is checked with the medium, the other programs here.
  std::vector<fs::path> programs = {*launcher};
  if (setup->parent_path() != medium) programs.push_back(*setup);
  for (const fs::path& program : programs) {
    std::string machine;
    if (const std::optional<std::string> problem = program_problem(program, machine)) {
      return fehler(host::utf8_of(program) + ": no Windows GUI program: " + *problem);
    }
  }
  if (const std::optional<std::string> p = signing_problem(options.signing)) return fehler(*p);
  // The launcher is looked at before the medium is read.
  if (!launcher_fits(*launcher, fehler)) return written;
  MediumReport checked = check_medium(medium, {.progress = options.progress});
  opened.show_in(checked);
  const std::vector<Problem> left_out = opened.warnings();
  written.problems.insert(written.problems.end(), left_out.begin(), left_out.end());
  written.add(checked);
  written.summary = checked.summary;
  if (!checked.ok()) return fehler(shown + ": the medium does not pass \"medium verify\"");

  const std::string name = host::utf8_of(ziel.filename());
  Temporaries temp{ziel.parent_path() / host::path_from_utf8(name + ".~wx-bundle"),
                   ziel.parent_path() / host::path_from_utf8(name + ".~wx-signed"),
                   ziel.parent_path() / host::path_from_utf8(name + ".~wx-setup"),
                   {}};
  for (int i = 0; i < formats::kStromArten; ++i) {
    temp.streams.push_back(ziel.parent_path() /
                           host::path_from_utf8(name + ".~wx-stream" + std::to_string(i)));
  }
  std::optional<fs::path> setup_carried = *setup;
  if (options.signing) {
    const Signed setup_signed = signed_program(*options.signing, *setup, temp.setup,
                                               std::string(formats::kSetupProgramm), setup_carried);
    written.add(setup_signed);
    written.signatures = setup_signed.lines;
    if (!setup_carried) return written;
  }

  const std::vector<std::pair<std::string, fs::path>> files = carried(medium, *setup_carried);
  fehler.name_as(temp.unsigned_, ziel);
  {
    host::OutputFile out(host::OutputFile::Sync::later);
    if (host::HostResult e = out.create(temp.unsigned_)) return fehler(*e);
    if (!write_payload(*launcher, files, temp.streams, out, options.progress, fehler)) {
      return written;
    }
    if (host::HostResult e = out.finish()) return fehler(*e);
  }
  // The streams tried go before anything is forced to the disk, so that a loss of power
  // brings none of them back.
  for (const fs::path& stream : temp.streams) host::remove(stream);
  if (host::HostResult e = host::force_to_disk(temp.unsigned_)) return fehler(*e);
  if (!readable(temp.unsigned_, host::utf8_of(*launcher) + ": cannot carry a bundle: ", fehler)) {
    return written;
  }
  fs::path fertig = temp.unsigned_;
  if (options.signing) {
    const Signed bundle_signed = sign_program(*options.signing, temp.unsigned_, temp.signed_, name);
    written.add(bundle_signed);
    if (!bundle_signed.ok() ||
        !readable(temp.signed_,
                  host::utf8_of(ziel) + ": not signed: no sound bundle after signing: ", fehler)) {
      return written;
    }
    written.signatures.insert(written.signatures.end(), bundle_signed.lines.begin(),
                              bundle_signed.lines.end());
    fertig = temp.signed_;
  }
  if (host::HostResult e = host::rename(fertig, ziel)) {
    return fehler(message_as(*e, fertig, ziel));
  }
  // The unsigned bundle and the signed setup.exe go before the new name is forced to the
  // disk with the folder's others, so that a loss of power brings back neither them nor the
  // old OUT.exe.
  if (options.signing) {
    host::remove(temp.unsigned_);
    host::remove(temp.setup);
  }
  if (host::HostResult e = host::force_folder_to_disk(ziel.parent_path())) {
    return fehler(*e);
  }
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.files = files.size();
  written.bytes = host::status_of(ziel).size;
  return written;
}

}  // namespace medium
