#include "medium/bundle_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "formats/pe_checksum.h"
#include "formats/sicherung.h"
#include "medium/bundle_lzma.h"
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

// Fixed, so that the same file always gives the same stream: the best compression, a
// window of 32 KB, zlib's own header and Adler-32.
constexpr int kStufe = Z_BEST_COMPRESSION;
constexpr int kFensterBits = 15;
constexpr int kSpeicherStufe = 8;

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

// Whether x86 code may be in the file: a Windows program, or the archive's data file that
// carries the programs of the installation. Only there the x86 filter is tried.
bool traegt_code(const std::string& name, std::string_view bytes) {
  return name == formats::kDatenDatei || bytes.starts_with("MZ");
}

// One zlib stream of the whole file, given to zlib a piece at a time so that the counter
// hears how far it is; the stream is the same as of one call.
std::optional<std::string> compress(std::string_view bytes, ProgressCounter& counter) {
  z_stream z{};
  if (deflateInit2(&z, kStufe, Z_DEFLATED, kFensterBits, kSpeicherStufe, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int result = Z_OK;
  for (std::size_t at = 0; result == Z_OK;) {
    const std::size_t piece = std::min<std::size_t>(ProgressCounter::kPiece, bytes.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(piece);
    at += piece;
    result = deflate(&z, at == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
    counter.add(piece);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

// One LZMA stream of the whole file, behind the x86 filter when asked.
std::optional<std::string> compress_lzma(std::string_view bytes, bool x86,
                                         ProgressCounter& counter) {
  std::size_t bei = 0;
  std::string out;
  const LzmaFehler fehler = lzma_stream(
      [&](std::span<std::uint8_t> into, std::size_t& count) {
        count = std::min(into.size(), bytes.size() - bei);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(bei), count, into.begin());
        bei += count;
        counter.add(count);
        return true;
      },
      [&](std::span<const std::uint8_t> stueck) {
        out.append(stueck.begin(), stueck.end());
        return true;
      },
      bytes.size(), x86);
  if (fehler != LzmaFehler::keiner) return std::nullopt;
  return out;
}

// The smallest stream of the file: zlib, LZMA, and LZMA behind the x86 filter where the
// file may hold x86 code. The first of equal ones, so that the choice is always the same.
struct Strom {
  formats::StromArt art = formats::StromArt::zlib;
  std::string bytes;
};
std::optional<Strom> smallest_stream(const std::string& name, std::string_view bytes,
                                     ProgressCounter& counter) {
  std::optional<std::string> zlib = compress(bytes, counter);
  std::optional<std::string> lzma = compress_lzma(bytes, false, counter);
  if (!zlib || !lzma) return std::nullopt;
  Strom best{formats::StromArt::zlib, std::move(*zlib)};
  if (lzma->size() < best.bytes.size()) best = {formats::StromArt::lzma, std::move(*lzma)};
  if (traegt_code(name, bytes)) {
    std::optional<std::string> x86 = compress_lzma(bytes, true, counter);
    if (!x86) return std::nullopt;
    if (x86->size() < best.bytes.size()) best = {formats::StromArt::lzma_x86, std::move(*x86)};
  }
  return best;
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

// The bundle's bytes: the launcher, the streams, the directory, the trailer.
std::optional<std::string> assemble(const fs::path& medium, const fs::path& setup,
                                    const std::string& launcher, std::size_t& dateien,
                                    Fehler& fehler, const ProgressCallback& progress) {
  std::string payload;
  std::vector<formats::BundleEintrag> eintraege;
  const auto path_of = [&](const std::string& name) {
    return name == formats::kSetupProgramm ? setup
                                           : medium / host::path_from_utf8(cp1252::to_utf8(name));
  };
  // Every file is compressed two or three times, once for each kind of stream tried.
  std::uint64_t total = 0;
  for (const std::string& name : bundle_names()) {
    const fs::path path = path_of(name);
    const std::uint64_t size = host::status_of(path).size;
    const bool code = traegt_code(name, host::read_file_start(path, 2));
    total += size * (code ? 3 : 2);
  }
  ProgressCounter counter(progress, "compressing", total);
  for (const std::string& name : bundle_names()) {
    const fs::path path = path_of(name);
    if (!host::present(path)) continue;  // a medium may go without some documents
    const std::optional<std::string> bytes = host::read_whole_file(path);
    if (!bytes) return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
    const std::optional<Strom> stream = smallest_stream(name, *bytes, counter);
    if (!stream) return fehler(host::utf8_of(path) + ": cannot compress"), std::nullopt;
    eintraege.push_back({name, payload.size(), stream->bytes.size(), bytes->size(),
                         formats::checksum_of(formats::as_bytes(*bytes)), stream->art});
    payload += stream->bytes;
  }
  const std::string verzeichnis = formats::encode_bundle_verzeichnis(eintraege);
  std::array<std::uint8_t, formats::kBundleTrailerGroesse> trailer{};
  formats::BundleTrailer{launcher.size(), verzeichnis.size(),
                         formats::bundle_verzeichnissumme(formats::as_bytes(verzeichnis))}
      .encode(trailer);
  dateien = eintraege.size();
  std::string bundle =
      launcher + payload + verzeichnis + std::string(trailer.begin(), trailer.end());
  formats::set_pe_checksum(formats::as_writable_bytes(bundle));
  return bundle;
}

// Whether the bytes of the file, which is to become `out`, are a bundle the launcher will
// find again.
bool readable(const fs::path& path, const fs::path& out, Fehler& fehler) {
  const std::optional<std::string> bytes = host::read_whole_file(path);
  if (!bytes) return fehler(host::utf8_of(out) + ": cannot read the signed bundle back"), false;
  formats::BundleLage lage;
  if (const std::optional<formats::Problem> p =
          formats::check_bundle(formats::as_bytes(*bytes), lage)) {
    return fehler(host::utf8_of(out) + ": not signed: no sound bundle after signing: " + p->text),
           false;
  }
  return true;
}

host::HostResult write_durably(const fs::path& path, std::string_view bytes) {
  host::OutputFile file(host::OutputFile::Sync::later);
  if (host::HostResult error = file.create(path)) return error;
  if (host::HostResult error = file.write(formats::as_bytes(bytes))) return error;
  if (host::HostResult error = file.finish()) return error;
  return host::force_to_disk(path);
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
  ~Temporaries() {
    host::remove(unsigned_);
    host::remove(signed_);
    host::remove(setup);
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
  OpenedMedium opened(options.medium);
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
  MediumReport checked = check_medium(medium, options.progress);
  opened.show_in(checked);
  const std::vector<Problem> left_out = opened.warnings();
  written.problems.insert(written.problems.end(), left_out.begin(), left_out.end());
  written.add(checked);
  written.summary = checked.summary;
  if (!checked.ok()) return fehler(shown + ": the medium does not pass \"medium verify\"");
  const std::optional<std::string> launcher_bytes = host::read_whole_file(*launcher);
  if (!launcher_bytes) return fehler(host::utf8_of(*launcher) + ": cannot read");

  const std::string name = host::utf8_of(ziel.filename());
  Temporaries temp{ziel.parent_path() / host::path_from_utf8(name + ".~wx-bundle"),
                   ziel.parent_path() / host::path_from_utf8(name + ".~wx-signed"),
                   ziel.parent_path() / host::path_from_utf8(name + ".~wx-setup")};
  std::optional<fs::path> carried = *setup;
  if (options.signing) {
    const Signed setup_signed = signed_program(*options.signing, *setup, temp.setup,
                                               std::string(formats::kSetupProgramm), carried);
    written.add(setup_signed);
    written.signatures = setup_signed.lines;
    if (!carried) return written;
  }

  std::size_t dateien = 0;
  const std::optional<std::string> bundle =
      assemble(medium, *carried, *launcher_bytes, dateien, fehler, options.progress);
  if (!bundle) return written;
  formats::BundleLage lage;
  if (const std::optional<formats::Problem> p =
          formats::check_bundle(formats::as_bytes(*bundle), lage)) {
    return fehler(host::utf8_of(*launcher) + ": cannot carry a bundle: " + p->text);
  }

  if (host::HostResult e = write_durably(temp.unsigned_, *bundle)) {
    return fehler(message_as(*e, temp.unsigned_, ziel));
  }
  fs::path fertig = temp.unsigned_;
  if (options.signing) {
    const Signed bundle_signed = sign_program(*options.signing, temp.unsigned_, temp.signed_, name);
    written.add(bundle_signed);
    if (!bundle_signed.ok() || !readable(temp.signed_, ziel, fehler)) return written;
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
    return fehler(host::message(*e));
  }
  if (const host::HostResult rest = opened.close()) written.warning(host::message(*rest));
  written.files = dateien;
  written.bytes = host::status_of(ziel).size;
  return written;
}

}  // namespace medium
