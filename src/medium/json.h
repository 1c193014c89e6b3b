// JSON as the tool writes it for build servers and other programs: texts escaped, objects
// and arrays laid out two blanks an indent, one member or element a line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace medium {

// A JSON string: quotes, backslashes and control characters escaped; the rest is UTF-8.
std::string json_string(std::string_view text);

// Writes one document from its start to its end: every begin has its end, every member a
// key() before its value.
class JsonWriter {
 public:
  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);
  void string(std::string_view text) { value(json_string(text)); }
  void number(std::int64_t n) { value(std::to_string(n)); }
  // A member whose value is a text: key(name), then string(text).
  void member(std::string_view name, std::string_view text) {
    key(name);
    string(text);
  }
  // The document, with a line end after it.
  std::string finish() { return std::move(out_) + "\n"; }

 private:
  void open(char bracket);
  void close(char bracket);
  void value(const std::string& text);
  // Before an element or member: a comma after the one before, a new line and the indent.
  void next();

  std::string out_;
  std::vector<bool> empty_;  // per open object or array: nothing in it yet
  bool after_key_ = false;
};

}  // namespace medium
