// A backup set as the restore and "backup verify" read it: the input is the header file
// (its first 2408 bytes, or all of a shorter input) followed by the set data file. Besides
// memory errors it checks that a receiver sees whole files of whole records, and that a
// set that checks out was handed on completely, file by file as its header lists them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "formats/set_check.h"
#include "formats/sicherung.h"

namespace {

class Collector : public formats::SetReceiver {
 public:
  bool begin_file(const formats::Tsichdatei& eintrag) override {
    if (open_) std::abort();
    open_ = true;
    satzlaenge_ = eintrag.satzlaenge;
    ++files;
    return true;
  }
  bool record(std::span<const std::uint8_t> satz) override {
    if (!open_ || satz.size() != satzlaenge_) std::abort();
    ++records;
    return true;
  }
  bool end_file() override {
    if (!open_) std::abort();
    open_ = false;
    return true;
  }
  bool open() const { return open_; }

  std::size_t files = 0;
  std::uint64_t records = 0;

 private:
  bool open_ = false;
  std::size_t satzlaenge_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::span<const std::uint8_t> input(bytes, size);
  const std::size_t kopf_laenge = std::min(size, formats::kSichkopfGroesse);
  const auto kopf = input.first(kopf_laenge);
  const auto daten = input.subspan(kopf_laenge);

  std::size_t at = 0;
  const formats::BlockSource blocks = [&](std::span<std::uint8_t, formats::block_groesse> block) {
    if (daten.size() - at < block.size()) return false;
    std::copy_n(daten.begin() + static_cast<std::ptrdiff_t>(at), block.size(), block.begin());
    at += block.size();
    return true;
  };
  Collector collector;
  const formats::SetCheck checked = formats::check_set(kopf, daten.size(), blocks, &collector);
  if (checked.ok()) {
    if (collector.open() || collector.files != checked.kopf.anzahl ||
        collector.records != checked.records) {
      std::abort();
    }
  }
  // Without a receiver (the verify's way) the same set gets the same judgement.
  at = 0;
  const formats::SetCheck verified = formats::check_set(kopf, daten.size(), blocks, nullptr);
  if (verified.ok() != checked.ok() || verified.records != checked.records) std::abort();
  return 0;
}
