/*
 * Opens a folder's catalog and data file, then walks the data once through formats::check_archive,
 * summing entries on the way when asked. Opening does not fail as a whole: each unreadable file
 * leaves a null member and a problem text. The catalog must hold a value before either checking
 * function is called, since it is dereferenced there without a test.
 */
#include "medium/archive_reader.h"

#include "formats/byte_span.h"

namespace medium {

namespace host = platform::host;
namespace fs = std::filesystem;

OpenedArchive open_archive(const fs::path& folder) {
  // The pair as the setup finds it, in any case of its names.
  const fs::path katalog = host::entry_for(folder, kKatalogDatei);
  const fs::path daten = host::entry_for(folder, kDatenDatei);
  OpenedArchive archive{host::read_file_up_to(katalog, formats::kKatalogGroesse), nullptr};
  if (!archive.katalog) {
    archive.katalog_problem = host::utf8_of(katalog) + ": " + host::unreadable_file(katalog);
  }
  // Like the catalog, the data file must be a regular file: a device could be endless.
  if (host::is_file(daten)) {
    auto data = std::make_unique<host::InputFile>();
    // open returns an error when it fails, so data stays null then, and that null is what the
    // later steps test.
    if (!data->open(daten)) archive.data = std::move(data);
    archive.data_path = daten;
    archive.data_length = host::status_of(daten).size;
  }
  if (!archive.data) {
    archive.data_problem = host::utf8_of(daten) + ": " + host::unreadable_file(daten);
  }
  return archive;
}

ArchiveReport check_archive(OpenedArchive& archive, formats::ArchiveReceiver* receiver,
                            const formats::StreamReader* reader, ProgressCounter* progress) {
  const std::span<const std::uint8_t> katalog = formats::as_bytes(*archive.katalog);
  ArchiveReport report;
  if (reader) {
    // Bytes read through a given reader are not added to progress; read_archive hands its meter to
    // the DataReader instead.
    report = formats::check_archive(katalog, reader, receiver, archive.data_length);
  } else if (archive.data) {
    DataReader data(*archive.data, [] {});
    const formats::StreamReader whole = data.reader();
    const formats::StreamReader counted = [&whole, progress](std::span<std::uint8_t> bytes) {
      const std::size_t got = whole(bytes);
      progress->add(got);
      return got;
    };
    report = formats::check_archive(katalog, progress ? &counted : &whole, receiver,
                                    archive.data_length);
  } else {
    report = formats::check_archive(katalog, nullptr, receiver);
  }
  // The check names a data file it could not read by its name alone; the messages name it
  // as the user's folder leads to it, with the cause.
  if (!archive.data) {
    // This must match the check's wording exactly, or the message keeps the bare name without the
    // cause.
    const std::string unnamed = std::string(kDatenDatei) + ": cannot read";
    for (formats::Problem& p : report.problems) {
      if (p.text == unnamed) p.text = archive.data_problem;
    }
  }
  return report;
}

bool ArchiveTake::begin(const ArchiveEntryReport& entry, formats::BlockSink& sink) {
  text_ = entry.index == 1;
  if (sum_) hasher_.emplace();
  // Blocks land in the room of data_, so the check must pull its bytes through that same reader,
  // as read_archive arranges.
  sink = {[this] { return data_.room(); },
          [this](std::span<const std::uint8_t> block, bool) {
            if (text_) texts_.append(block.begin(), block.end());
            if (hasher_) hasher_->add(block);
            return true;
          }};
  return true;
}

bool ArchiveTake::end(const ArchiveEntryReport& entry) {
  // Set only here, so an entry 1 that breaks off before its end leaves texts without a value, not
  // with a partial text.
  if (text_) read_.texts = std::move(texts_);
  if (hasher_) {
    read_.sums.push_back(
        {static_cast<std::uint16_t>(entry.index), entry.name, hasher_->length(), hasher_->sum()});
    hasher_.reset();
  }
  return true;
}

ArchiveRead ArchiveTake::result(ArchiveReport report) && {
  read_.report = std::move(report);
  return std::move(read_);
}

ArchiveRead read_archive(OpenedArchive& archive, bool sum, ProgressCounter* meter) {
  // Without a data file the catalog is still checked; texts and sums stay empty.
  if (!archive.data) return {check_archive(archive, nullptr)};
  DataReader data(
      *archive.data, [] {}, meter);
  ArchiveTake take(data, sum);
  const formats::StreamReader reader = data.reader();
  ArchiveReport report = check_archive(archive, &take, &reader);
  return std::move(take).result(std::move(report));
}

}  // namespace medium
