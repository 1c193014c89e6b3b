/*
 * Converts message records to and from a fixed layout of 94 bytes, the number stored low byte
 * first. Writing refuses a text that is too long, while reading cuts it.
 */
#include "formats/message_text.h"

#include <algorithm>

#include "formats/endian.h"

namespace formats {

bool encode_message_record(const MessageRecord& record,
                           std::span<std::uint8_t, kMessageRecordSize> out) {
  // Tested before anything is written; it also keeps the size within the single length byte.
  if (record.text.size() > kMessageTextCapacity) return false;
  out[0] = static_cast<std::uint8_t>(record.category);
  put_u16le(out.subspan<1, 2>(), record.number);
  out[3] = static_cast<std::uint8_t>(record.text.size());
  const std::span<std::uint8_t, kMessageTextCapacity> text = out.last<kMessageTextCapacity>();
  std::fill(text.begin(), text.end(), std::uint8_t{0});
  std::copy(record.text.begin(), record.text.end(), text.begin());
  return true;
}

MessageRecord decode_message_record(std::span<const std::uint8_t, kMessageRecordSize> in) {
  MessageRecord record;
  record.category = static_cast<char>(in[0]);
  record.number = get_u16le(in.subspan<1, 2>());
  // A length byte of 200 counts as 90, so first(length) stays inside the record.
  const std::size_t length = std::min<std::size_t>(in[3], kMessageTextCapacity);
  const std::span<const std::uint8_t> text = in.last<kMessageTextCapacity>().first(length);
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
