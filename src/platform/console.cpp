// The buffered stream over write_std, the same on every system.
#include "platform/console.h"

#include <array>
#include <streambuf>

namespace platform {

namespace {

// The length of the text without a character cut off at its end.
std::size_t whole_characters(std::string_view text) {
  std::size_t end = text.size();
  // A lead byte among the last three bytes whose sequence runs past the end.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length > back) end = text.size() - back;
    break;
  }
  return end;
}

class StdBuffer : public std::streambuf {
 public:
  explicit StdBuffer(StdStream stream) : stream_(stream) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
  }
  ~StdBuffer() override { hand_on(true); }

 protected:
  int_type overflow(int_type c) override {
    if (!hand_on(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }
  int sync() override { return hand_on(true) ? 0 : -1; }

 private:
  // Writes what is buffered, all of it or its whole characters, and keeps the rest.
  bool hand_on(bool all) {
    const std::string_view text(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t whole = all ? text.size() : whole_characters(text);
    const bool written = whole == 0 || write_std(stream_, text.substr(0, whole));
    const std::string_view rest = text.substr(whole);
    std::copy(rest.begin(), rest.end(), buffer_.begin());
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    pbump(static_cast<int>(rest.size()));
    return written;
  }

  StdStream stream_;
  std::array<char, 4096> buffer_;
};

}  // namespace

std::ostream& std_stream(StdStream stream) {
  static StdBuffer out_buffer(StdStream::out), err_buffer(StdStream::err);
  static std::ostream out(&out_buffer), err(&err_buffer);
  // The errors as they come, as the C library does for stderr.
  static const bool unbuffered = (err.setf(std::ios::unitbuf), true);
  (void)unbuffered;
  return stream == StdStream::out ? out : err;
}

}  // namespace platform
