// A length-prefixed text of at most N single-byte characters: one length byte, then N
// character bytes. Assigning a longer text cuts it to N characters. In files such a field
// always occupies 1 + N bytes; the bytes after the length are kept as they came, so a
// record read and written back is unchanged to the byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kEncodedSize = 1 + N;

  ShortString() = default;
  ShortString(std::string_view text) { assign(text); }  // NOLINT: cutting assignment
  ShortString(const char* text) { assign(text); }       // NOLINT
  ShortString(const std::string& text) { assign(text); }  // NOLINT
  template <std::size_t M>
  ShortString(const ShortString<M>& other) {  // NOLINT
    assign(other.view());
  }

  ShortString& operator=(std::string_view text) { return assign(text); }
  ShortString& operator=(const char* text) { return assign(text); }
  ShortString& operator=(const std::string& text) { return assign(text); }
  template <std::size_t M>
  ShortString& operator=(const ShortString<M>& other) {
    return assign(other.view());
  }

  ShortString& assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.data(), length_, chars_.begin());
    return *this;
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  void clear() { length_ = 0; }
  std::string_view view() const { return {chars_.data(), length_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const { return view(); }  // NOLINT
  // 0-based access to the significant characters.
  char operator[](std::size_t i) const { return chars_[i]; }

  // Writes the field as stored: length byte, then all N character bytes.
  void encode(std::span<std::uint8_t, kEncodedSize> out) const {
    out[0] = length_;
    std::copy_n(chars_.begin(), N, out.begin() + 1);
  }
  // Reads a stored field; a length byte above N counts as N.
  static ShortString decode(std::span<const std::uint8_t, kEncodedSize> in) {
    ShortString s;
    s.length_ = static_cast<std::uint8_t>(std::min<std::size_t>(in[0], N));
    std::copy_n(in.begin() + 1, N, s.chars_.begin());
    return s;
  }

  friend bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  template <std::size_t M>
  friend bool operator==(const ShortString& a, const ShortString<M>& b) {
    return a.view() == b.view();
  }
  friend std::string operator+(const ShortString& a, std::string_view b) {
    std::string s(a.view());
    s += b;
    return s;
  }
  template <std::size_t M>
  friend std::string operator+(const ShortString& a, const ShortString<M>& b) {
    return a + b.view();
  }
  friend std::string operator+(std::string_view a, const ShortString& b) {
    std::string s(a);
    s += b.view();
    return s;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, N> chars_{};
};
