/*
 * Recognises a bundle by its first two bytes and unpacks one into a folder. The unpacking runs in
 * two passes over one open file: the layout is checked first, then the streams are expanded, and
 * both fetch their bytes through the same bounded, offset-based read. The expander drives the
 * output through three callbacks (begin a file, write a piece, end the file), which share the
 * current output file and the first write error. Files already written stay in the folder when a
 * later one fails.
 */
#include "medium/bundle_reader.h"

#include <memory>

#include "formats/bundle_entpacker.h"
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

host::HostResult BundleFile::open(const fs::path& path) {
  // A regular file only: a device or a pipe has no size to find the trailer by.
  const host::Status status = host::status_of(path);
  if (status.kind != host::Kind::file) {
    return host::HostError{path, host::unreadable_file(path)};
  }
  size_ = status.size;
  position_ = 0;
  return file_.open(path);
}

// The function returned holds `this`: the BundleFile must outlive it and stay where it is.
formats::ReadAt BundleFile::reader() {
  return [this](std::uint64_t offset, std::span<std::uint8_t> out) { return read(offset, out); };
}

bool BundleFile::read(std::uint64_t offset, std::span<std::uint8_t> out) {
  // The offset is compared first so that the subtraction cannot wrap: with a size of 100, 20 bytes
  // at 90 are refused, as 20 > 10.
  if (offset > size_ || out.size() > size_ - offset) return false;
  if (offset != position_) {
    if (file_.seek(offset)) return false;
    position_ = offset;
  }
  // A read may give fewer bytes than asked, so it is repeated until `out` is full; a count of 0
  // before that means the file ended early.
  for (std::size_t done = 0; done < out.size();) {
    std::size_t count = 0;
    if (file_.read(out.subspan(done), count) || count == 0) {
      // No offset that passes the bounds check equals this value.
      position_ = size_ + 1;  // unknown after a failed read: the next read seeks
      return false;
    }
    done += count;
    position_ += count;
  }
  return true;
}

std::optional<std::string> unpack_bundle(const fs::path& bundle, const std::string& shown,
                                         const fs::path& into, const ProgressCallback& progress) {
  BundleFile in;
  if (in.open(bundle)) return shown + ": " + host::unreadable_file(bundle);
  formats::BundleLage lage;
  // Checked before the first file is created, so an unsound layout leaves `into` untouched.
  if (const std::optional<formats::Problem> p =
          formats::check_bundle(in.size(), in.reader(), lage)) {
    return shown + ": no sound bundle: " + p->text;
  }
  std::string written;                     // the first write that failed
  std::unique_ptr<host::OutputFile> file;  // the file being written
  // Gives true when the step succeeded, which is what the callbacks below return; later errors do
  // not replace the first.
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
  ProgressCounter meter(progress, "unpacking", formats::benoetigte_bytes(lage));
  std::uint64_t gemeldet = 0;
  // `fertig` is a running total while the meter takes increments: 100 and then 250 add 100 and
  // 150.
  const auto weiter = [&](std::uint64_t fertig) {
    meter.add(fertig - gemeldet);
    gemeldet = fertig;
    return true;
  };
  switch (formats::entpacke(lage, in.reader(), ziel, weiter)) {
    case formats::Ergebnis::ok:
      return std::nullopt;
    case formats::Ergebnis::beschaedigt:
      return shown + ": no sound bundle: a file does not unpack to its length and checksum";
    default:
      return shown + ": cannot unpack: " + written;
  }
}

}  // namespace medium
