#include "formats/message_text.h"

#include <algorithm>
#include <stdexcept>

#include "formats/endian.h"

namespace formats {

void encode_message_record(const MessageRecord& record, std::uint8_t* out) {
  if (record.text.size() > kMessageTextCapacity) {
    throw std::length_error("message text longer than 90 characters");
  }
  out[0] = static_cast<std::uint8_t>(record.category);
  put_u16le(out + 1, record.number);
  out[3] = static_cast<std::uint8_t>(record.text.size());
  std::uint8_t* text = out + 4;
  std::fill_n(text, kMessageTextCapacity, std::uint8_t{0});
  std::copy(record.text.begin(), record.text.end(), text);
}

MessageRecord decode_message_record(const std::uint8_t* in) {
  MessageRecord record;
  record.category = static_cast<char>(in[0]);
  record.number = get_u16le(in + 1);
  const std::size_t length = std::min<std::size_t>(in[3], kMessageTextCapacity);
  record.text.assign(reinterpret_cast<const char*>(in + 4), length);
  return record;
}

}  // namespace formats
