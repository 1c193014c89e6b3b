// The JSON of the tool's reports (--json; docs/formats/json-reports.md): the members of the
// report one a line, and the elements of its arrays one a line, each element whole on its
// line, so that a report reads well and a line-based tool can pick out an element.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "medium/outcome.h"

namespace cli {

class Json {
 public:
  explicit Json(std::ostream& out) : out_(out) {}

  Json& begin_object();
  Json& end_object();
  Json& begin_array();
  Json& end_array();
  // The name of the member whose value comes next.
  Json& key(std::string_view name);
  Json& value(std::string_view text);
  Json& value(const char* text) { return value(std::string_view(text)); }
  Json& value(bool truth);
  template <class Number>
  requires(std::is_integral_v<Number> && !std::is_same_v<Number, bool>) Json& value(Number number) {
    raw(std::to_string(number));
    return *this;
  }
  Json& null();

 private:
  struct Level {
    bool object;
    std::size_t count;
  };
  // What goes before the next value or member where it is.
  void next();
  void raw(std::string_view text);

  std::ostream& out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// The members every report of an operation has: the command it is of, whether it did what
// it was asked ("ok"), its problems and what it made good on the way ("done"). The report
// goes on with the command's own members and ends with end_object.
void begin_report(Json& json, std::string_view command, const medium::Outcome& outcome);

}  // namespace cli
