#include "formats/message_text.h"

#include <algorithm>

#include "formats/endian.h"

namespace formats {

bool encode_message_record(const MessageRecord& record,
                           std::span<std::uint8_t, kMessageRecordSize> out) {
  namespace f = message_record;
  if (record.text.size() > kMessageTextCapacity) return false;
  put_u8(out.subspan<f::kOffsetCategory, f::kSizeCategory>(),
         static_cast<std::uint8_t>(record.category));
  put_u16le(out.subspan<f::kOffsetNumber, f::kSizeNumber>(), record.number);
  put_u8(out.subspan<f::kOffsetLength, f::kSizeLength>(),
         static_cast<std::uint8_t>(record.text.size()));
  const std::span<std::uint8_t, f::kSizeText> text = out.subspan<f::kOffsetText, f::kSizeText>();
  std::fill(std::copy(record.text.begin(), record.text.end(), text.begin()), text.end(),
            std::uint8_t{0});
  return true;
}

MessageRecord decode_message_record(std::span<const std::uint8_t, kMessageRecordSize> in) {
  namespace f = message_record;
  MessageRecord record;
  record.category = static_cast<char>(get_u8(in.subspan<f::kOffsetCategory, f::kSizeCategory>()));
  record.number = get_u16le(in.subspan<f::kOffsetNumber, f::kSizeNumber>());
  const std::size_t length =
      std::min<std::size_t>(get_u8(in.subspan<f::kOffsetLength, f::kSizeLength>()), f::kSizeText);
  const std::span<const std::uint8_t> text =
      in.subspan<f::kOffsetText, f::kSizeText>().first(length);
  record.text.assign(text.begin(), text.end());
  return record;
}

std::vector<MessageRecord> decode_message_records(std::span<const std::uint8_t> file) {
  std::vector<MessageRecord> records;
  // 200 bytes give two records, and the 12 left over are dropped.
  for (; file.size() >= kMessageRecordSize; file = file.subspan(kMessageRecordSize)) {
    records.push_back(decode_message_record(file.first<kMessageRecordSize>()));
  }
  return records;
}

}  // namespace formats
