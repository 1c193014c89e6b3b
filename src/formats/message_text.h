// The message text file "text.txt": fixed-size records without a header. The layout and
// the rules for the whole file are in docs/formats/message-texts.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace formats {

constexpr std::size_t kMessageTextCapacity = 90;
// Where the fields of a record lie: each offset is the sum of the fields before it.
namespace message_record {
inline constexpr std::size_t kOffsetCategory = 0;  // the category letter
inline constexpr std::size_t kSizeCategory = 1;
inline constexpr std::size_t kOffsetNumber = kOffsetCategory + kSizeCategory;
inline constexpr std::size_t kSizeNumber = 2;
inline constexpr std::size_t kOffsetLength = kOffsetNumber + kSizeNumber;  // of the text
inline constexpr std::size_t kSizeLength = 1;
inline constexpr std::size_t kOffsetText = kOffsetLength + kSizeLength;
inline constexpr std::size_t kSizeText = kMessageTextCapacity;
}  // namespace message_record
constexpr std::size_t kMessageRecordSize = message_record::kOffsetText + message_record::kSizeText;
static_assert(kMessageRecordSize == 94);
// The categories in the order the file holds them.
constexpr std::string_view kMessageCategories = "EFHIKTU";
constexpr std::size_t kMaxMessageRecords = 5000;

struct MessageRecord {
  char category = 'E';
  std::uint16_t number = 0;
  std::string text;  // code page 1252

  friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
};

// Writes the record; the text bytes after the significant ones are zero. False, with
// nothing written, for a text longer than kMessageTextCapacity.
bool encode_message_record(const MessageRecord& record,
                           std::span<std::uint8_t, kMessageRecordSize> out);

// A length byte above the capacity counts as the capacity, the way the program reads the
// file.
MessageRecord decode_message_record(std::span<const std::uint8_t, kMessageRecordSize> in);

// The whole records of a text file's bytes, in order; bytes after the last whole record
// belong to none.
std::vector<MessageRecord> decode_message_records(std::span<const std::uint8_t> file);

}  // namespace formats
