// The archive pair as the unpacker and "archive verify" read it: the input is a catalog
// file (its first 1891 bytes, or all of a shorter input) followed by the data stream.
// Besides memory errors it checks that the walk with a receiver (the extraction's way)
// and without one (the verify's way) judge the pair alike, and that a sound pair hands on
// exactly the files and bytes its report counts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "formats/archive.h"

namespace {

class Collector : public formats::ArchiveReceiver {
 public:
  bool begin(const formats::ArchiveEntryReport& entry, formats::BlockSink& sink) override {
    if (open_) std::abort();  // a file begun before the last one ended
    open_ = true;
    bytes_of_entry_ = 0;
    last_seen_ = false;
    (void)entry;
    sink = {[this] { return std::span(block_); },
            [this](std::span<const std::uint8_t> data, bool last) {
              if (data.size() > formats::kMaxBlockLaenge || last_seen_) std::abort();
              last_seen_ = last;
              bytes_of_entry_ += data.size();
              return true;
            }};
    return true;
  }
  bool end(const formats::ArchiveEntryReport& entry) override {
    if (!open_ || bytes_of_entry_ != entry.bytes) std::abort();
    open_ = false;
    ++files;
    bytes += bytes_of_entry_;
    return true;
  }
  std::string problem() const override { return "collector"; }

  std::size_t files = 0;
  std::uint64_t bytes = 0;

 private:
  std::array<std::uint8_t, formats::kMaxBlockLaenge> block_{};
  bool open_ = false;
  bool last_seen_ = false;
  std::uint64_t bytes_of_entry_ = 0;
};

// What a report says is wrong, so that two reports can be compared by it.
std::optional<std::string> error_text(const formats::ArchiveReport& report) {
  const formats::Problem* error = report.error();
  return error ? std::optional(error->text) : std::nullopt;
}

formats::StreamReader reader_over(std::span<const std::uint8_t> data, std::size_t& at) {
  return [data, &at](std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, into.begin());
    at += n;
    return n;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> input(bytes, size);
  const std::size_t katalog_laenge = std::min(size, formats::kKatalogGroesse);
  const auto katalog = input.first(katalog_laenge);
  const auto daten = input.subspan(katalog_laenge);

  std::size_t at_verify = 0;
  const formats::StreamReader verify_reader = reader_over(daten, at_verify);
  const formats::ArchiveReport verified = formats::check_archive(katalog, &verify_reader);

  std::size_t at_extract = 0;
  const formats::StreamReader extract_reader = reader_over(daten, at_extract);
  Collector collector;
  const formats::ArchiveReport extracted =
      formats::check_archive(katalog, &extract_reader, &collector);

  if (error_text(verified) != error_text(extracted)) std::abort();
  if (!extracted.error() && (collector.files != extracted.files || collector.bytes != extracted.bytes)) {
    std::abort();
  }
  // Without a data stream only the catalog is judged.
  (void)formats::check_archive(katalog, nullptr);
  return 0;
}
