// The message text file "text.txt": fixed-size records without a header. The layout and
// the rules for the whole file are in docs/formats/message-texts.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace formats {

constexpr std::size_t kMessageTextCapacity = 90;
// Category letter, message number, text length, text.
constexpr std::size_t kMessageRecordSize = 1 + 2 + 1 + kMessageTextCapacity;
// The categories in the order the file holds them.
constexpr std::string_view kMessageCategories = "EFHIKTU";
constexpr std::size_t kMaxMessageRecords = 5000;

struct MessageRecord {
  char category = 'E';
  std::uint16_t number = 0;
  std::string text;  // code page 1252

  friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
};

// Writes kMessageRecordSize bytes; the text bytes after the significant ones are zero.
// Throws std::length_error for a text longer than kMessageTextCapacity.
void encode_message_record(const MessageRecord& record, std::uint8_t* out);

// Reads kMessageRecordSize bytes. A length byte above the capacity counts as the capacity,
// the way the program reads the file.
MessageRecord decode_message_record(const std::uint8_t* in);

}  // namespace formats
