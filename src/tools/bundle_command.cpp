#include "tools/bundle_command.h"

#include <zlib.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <map>
#include <memory>

#include "formats/bundle.h"
#include "formats/byte_span.h"
#include "formats/checksums.h"
#include "formats/medium.h"
#include "formats/pe_checksum.h"
#include "formats/sicherung.h"
#include "platform/host/host_files.h"
#include "platform/host/host_process.h"
#include "text/cp1252.h"
#include "tools/exit_codes.h"
#include "tools/medium_command.h"

namespace tools {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// Fixed, so that the same file always gives the same stream: the best compression, a
// window of 32 KB, zlib's own header and Adler-32.
constexpr int kStufe = Z_BEST_COMPRESSION;
constexpr int kFensterBits = 15;
constexpr int kSpeicherStufe = 8;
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

// One zlib stream of the whole file.
std::optional<std::string> compress(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, kStufe, Z_DEFLATED, kFensterBits, kSpeicherStufe, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    return std::nullopt;
  }
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) return std::nullopt;
  return out;
}

class Fehler {
 public:
  explicit Fehler(std::ostream& err) : err_(err) {}
  int operator()(const std::string& text) {
    err_ << text << '\n';
    return kExitInvalid;
  }

 private:
  std::ostream& err_;
};

// The bundle's bytes: the launcher, the streams, the directory, the trailer.
std::optional<std::string> assemble(const fs::path& medium, const fs::path& setup,
                                    const std::string& launcher, std::size_t& dateien,
                                    Fehler& fehler) {
  std::string payload;
  std::vector<formats::BundleEintrag> eintraege;
  for (const std::string& name : bundle_names()) {
    const fs::path path = name == formats::kSetupProgramm
                              ? setup
                              : medium / host::path_from_utf8(cp1252::to_utf8(name));
    std::error_code error;
    if (!fs::exists(path, error)) continue;  // a medium may go without some documents
    const std::optional<std::string> bytes = host::read_whole_file(path);
    if (!bytes) return fehler(host::utf8_of(path) + ": cannot read"), std::nullopt;
    const std::optional<std::string> stream = compress(*bytes);
    if (!stream) return fehler(host::utf8_of(path) + ": cannot compress"), std::nullopt;
    eintraege.push_back({name, payload.size(), stream->size(), bytes->size(),
                         formats::checksum_of(formats::as_bytes(*bytes))});
    payload += *stream;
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

// Whether the bytes of the file are a bundle the launcher will find again.
bool readable(const fs::path& path, Fehler& fehler) {
  const std::optional<std::string> bytes = host::read_whole_file(path);
  if (!bytes) return fehler(host::utf8_of(path) + ": cannot read back"), false;
  formats::BundleLage lage;
  if (const std::optional<formats::Problem> p =
          formats::check_bundle(formats::as_bytes(*bytes), lage)) {
    return fehler(host::utf8_of(path) + ": no sound bundle: " + p->text), false;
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
  std::error_code error;
  const fs::path own = medium / name;
  if (fs::is_regular_file(own, error)) return own;
  const std::optional<fs::path> self = host::own_program();
  if (!self) return std::nullopt;
  const fs::path built =
      (self->parent_path() / (breite == Breite::x86 ? kBuild32 : kBuild64) / name)
          .lexically_normal();
  if (fs::is_regular_file(built, error)) return built;
  return std::nullopt;
}

int run_medium_bundle(const BundleRequest& request, std::ostream& out, std::ostream& err) {
  Fehler fehler(err);
  const fs::path medium = host::path_from_utf8(request.medium);
  const fs::path ziel = host::path_from_utf8(request.out);
  const std::string_view build = request.breite == Breite::x86 ? "windows32" : "windows";
  const std::optional<fs::path> setup =
      program_for_bundle(medium, formats::kSetupProgramm, request.breite);
  if (!setup) {
    return fehler(request.medium + ": no setup.exe in the medium or in the " + std::string(build) +
                  " build");
  }
  const std::optional<fs::path> launcher =
      request.launcher ? host::path_from_utf8(*request.launcher)
                       : program_for_bundle(medium, kLauncherName, request.breite);
  if (!launcher) {
    return fehler("no launcher.exe in the medium or in the " + std::string(build) +
                  " build: give --launcher");
  }
  std::optional<fs::path> signer;
  if (request.cert) {
    signer = host::find_program(kSigner);
    if (!signer) return fehler("cannot sign: osslsigncode is not installed");
  }
  if (run_medium_verify(request.medium, out, err) != kExitOk) {
    return fehler(request.medium + ": the medium does not pass \"medium verify\"");
  }
  const std::optional<std::string> launcher_bytes = host::read_whole_file(*launcher);
  if (!launcher_bytes) return fehler(host::utf8_of(*launcher) + ": cannot read");

  std::size_t dateien = 0;
  const std::optional<std::string> bundle =
      assemble(medium, *setup, *launcher_bytes, dateien, fehler);
  if (!bundle) return kExitInvalid;
  formats::BundleLage lage;
  if (const std::optional<formats::Problem> p =
          formats::check_bundle(formats::as_bytes(*bundle), lage)) {
    return fehler(host::utf8_of(*launcher) + ": cannot carry a bundle: " + p->text);
  }

  const std::string name = host::utf8_of(ziel.filename());
  Temporaries temp{ziel.parent_path() / host::path_from_utf8(name + ".~wx-bundle"),
                   ziel.parent_path() / host::path_from_utf8(name + ".~wx-signed")};
  if (host::HostResult e = write_durably(temp.unsigned_, *bundle)) {
    return fehler(host::message(*e));
  }
  fs::path fertig = temp.unsigned_;
  if (signer) {
    int code = 0;
    const std::vector<std::string> args = {"sign",
                                           "-certs",
                                           *request.cert,
                                           "-key",
                                           *request.key,
                                           "-in",
                                           host::utf8_of(temp.unsigned_),
                                           "-out",
                                           host::utf8_of(temp.signed_)};
    if (host::HostResult e = host::run_program(*signer, args, {}, code)) {
      return fehler(host::message(*e));
    }
    if (code != 0) return fehler("osslsigncode failed with exit code " + std::to_string(code));
    if (!readable(temp.signed_, fehler)) return kExitInvalid;
    if (host::HostResult e = host::force_to_disk(temp.signed_)) return fehler(host::message(*e));
    fertig = temp.signed_;
  }
  if (host::HostResult e = host::rename(fertig, ziel)) return fehler(host::message(*e));
  out << "bundle: " << request.out << " (" << dateien << " files, " << bundle->size() << " bytes"
      << (signer ? ", signed" : "") << ")\n";
  return kExitOk;
}

void add_bundle_command(CLI::App& medium, int& exit_code) {
  CLI::App* bundle = medium.add_subcommand(
      "bundle",
      "Write one Windows program OUT.exe that carries the medium MEDIUM with a setup.exe: "
      "the launcher, then every file compressed with zlib, a directory of their names, "
      "lengths and XXH3-128 checksums and a trailer (docs/formats/bundle.md). MEDIUM must "
      "pass \"medium verify\". setup.exe and launcher.exe are MEDIUM's own where it has "
      "them, else those of the Windows build of the width --arch names. The same inputs "
      "give the same bytes");
  auto request = std::make_shared<BundleRequest>();
  auto launcher = std::make_shared<std::string>();
  auto sign = std::make_shared<std::vector<std::string>>();
  CLI::Option* launcher_option = bundle->add_option(
      "--launcher", *launcher,
      "The launcher program; default: launcher.exe in MEDIUM, else the one of the Windows "
      "build of the width --arch names");
  bundle
      ->add_option("--arch", request->breite,
                   "The width of the Windows build that gives setup.exe and launcher.exe where "
                   "MEDIUM has none: x86 (32 bits, build/windows32/bin beside the build of this "
                   "tool; runs on every Windows) or x64 (64 bits, build/windows/bin)")
      ->transform(CLI::CheckedTransformer(
          std::map<std::string, Breite>{{"x86", Breite::x86}, {"x64", Breite::x64}}))
      ->default_str("x86");
  CLI::Option* sign_option =
      bundle->add_option("--sign", *sign, "Sign the bundle with osslsigncode: CERT.pem KEY.pem")
          ->expected(2);
  bundle->add_option("MEDIUM", request->medium, "Folder holding the medium and setup.exe")
      ->required();
  bundle->add_option("OUT", request->out, "The program to write")->required();
  bundle->callback([=, &exit_code] {
    if (launcher_option->count()) request->launcher = *launcher;
    if (sign_option->count()) {
      request->cert = (*sign)[0];
      request->key = (*sign)[1];
    }
    exit_code = run_medium_bundle(*request, std::cout, std::cerr);
  });
}

}  // namespace tools
