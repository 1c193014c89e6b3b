#include "medium/bundle_reader.h"

#include <algorithm>
#include <memory>

#include "formats/bundle.h"
#include "formats/bundle_entpacker.h"
#include "formats/byte_span.h"
#include "platform/host/host_files.h"
#include "text/cp1252.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

namespace {

// How every Windows program, and so every bundle, begins.
constexpr std::string_view kProgramMagic = "MZ";

}  // namespace

bool names_a_bundle(const fs::path& medium) {
  return host::read_file_start(medium, kProgramMagic.size()) == kProgramMagic;
}

std::optional<std::string> unpack_bundle(const fs::path& bundle, const std::string& shown,
                                         const fs::path& into) {
  const std::optional<std::string> bytes = host::read_whole_file(bundle);
  if (!bytes) return shown + ": " + host::unreadable_file(bundle);
  const std::span<const std::uint8_t> datei = formats::as_bytes(*bytes);
  formats::BundleLage lage;
  if (const std::optional<formats::Problem> p = formats::check_bundle(datei, lage)) {
    return shown + ": no sound bundle: " + p->text;
  }
  const formats::ReadAt read = [datei](std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > datei.size() || out.size() > datei.size() - offset) return false;
    std::copy_n(datei.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  };
  std::string written;                     // the first write that failed
  std::unique_ptr<host::OutputFile> file;  // the file being written
  auto failed = [&written](const host::HostResult& result) {
    if (result && written.empty()) written = host::message(*result);
    return !result;
  };
  const formats::Ziel ziel{
      [&](const formats::BundleEintrag& e) {
        file = std::make_unique<host::OutputFile>();
        return failed(file->create(into / host::path_from_utf8(cp1252::to_utf8(e.name))));
      },
      [&](std::span<const std::uint8_t> piece) { return failed(file->write(piece)); },
      [&] {
        const bool ok = failed(file->finish());
        file.reset();
        return ok;
      }};
  switch (formats::entpacke(lage, read, ziel, [](std::uint64_t) { return true; })) {
    case formats::Ergebnis::ok:
      return std::nullopt;
    case formats::Ergebnis::beschaedigt:
      return shown + ": no sound bundle: a file does not unpack to its length and checksum";
    default:
      return shown + ": cannot unpack: " + written;
  }
}

}  // namespace medium
