/*
 * Writes a report straight to the stream as the calls come, with no tree kept in memory. Every
 * key, scalar and opening bracket passes through next(), which puts the comma, line break or blank
 * due there, going by a stack of open levels and their element counts. Calls must nest, and each
 * member needs key() and then one value.
 */
#include "cli/json.h"

#include <ostream>

#include "medium/json.h"

namespace cli {

using medium::json_string;

void Json::next() {
  // key() has already separated and counted the member, so its value follows on the same line
  // without either.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (level.count > 0) out_ << ',';
  // The report's members, and the elements of its arrays, one a line; deeper, one line.
  if (levels_.size() == 1) {
    out_ << "\n  ";
  } else if (levels_.size() == 2 && !level.object) {
    out_ << "\n    ";
  } else if (level.count > 0) {
    out_ << ' ';
  }
  ++level.count;
}

void Json::raw(std::string_view text) {
  next();
  out_ << text;
}

Json& Json::begin_object() {
  raw("{");
  levels_.push_back({true, 0});
  return *this;
}

Json& Json::end_object() {
  levels_.pop_back();
  out_ << (levels_.empty() ? "\n}\n" : "}");
  return *this;
}

Json& Json::begin_array() {
  raw("[");
  levels_.push_back({false, 0});
  return *this;
}

Json& Json::end_array() {
  // The count must be read before the level goes: an empty array closes as [] on its line, a
  // filled one of the report on a line of its own.
  const bool empty = levels_.back().count == 0;
  levels_.pop_back();
  out_ << (levels_.size() == 1 && !empty ? "\n  ]" : "]");
  return *this;
}

Json& Json::key(std::string_view name) {
  next();
  out_ << json_string(name) << ": ";
  after_key_ = true;
  return *this;
}

Json& Json::value(std::string_view text) {
  raw(json_string(text));
  return *this;
}

Json& Json::value(bool truth) {
  raw(truth ? "true" : "false");
  return *this;
}

Json& Json::null() {
  raw("null");
  return *this;
}

void begin_report(Json& json, std::string_view command, const medium::Outcome& outcome) {
  json.begin_object().key("command").value(command).key("ok").value(outcome.ok());
  json.key("problems").begin_array();
  for (const medium::Problem& p : outcome.problems) {
    const bool warning = p.severity == medium::Problem::Severity::warning;
    json.begin_object()
        .key("severity")
        .value(warning ? "warning" : "error")
        .key("text")
        .value(p.text)
        .end_object();
  }
  json.end_array().key("done").begin_array();
  for (const std::string& line : outcome.done) json.value(line);
  json.end_array();
}

}  // namespace cli
