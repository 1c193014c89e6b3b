/*
 * Builds the document front to back as text: keys, values and opening brackets all pass through
 * next(), which derives comma, line break and indent from the stack of open brackets.
 */
#include "medium/json.h"

#include <cstdio>

namespace medium {

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and
        // be escaped too.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

void JsonWriter::next() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // The outermost value gets no comma or line break.
  if (empty_.empty()) return;
  if (!empty_.back()) out_ += ',';
  empty_.back() = false;
  out_ += '\n';
  out_.append(2 * empty_.size(), ' ');
}

void JsonWriter::key(std::string_view name) {
  next();
  out_ += json_string(name) + ": ";
  after_key_ = true;
}

void JsonWriter::value(const std::string& text) {
  next();
  out_ += text;
}

void JsonWriter::open(char bracket) {
  // Must precede the push, so that comma and indent are the enclosing level's.
  next();
  out_ += bracket;
  empty_.push_back(true);
}

void JsonWriter::close(char bracket) {
  const bool was_empty = empty_.back();
  empty_.pop_back();
  if (!was_empty) {
    // Indented after the pop, so the bracket lines up with its opening line; an empty array stays
    // "[]".
    out_ += '\n';
    out_.append(2 * empty_.size(), ' ');
  }
  out_ += bracket;
}

}  // namespace medium
