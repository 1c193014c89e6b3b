// Sources of the message texts for the tests of the tool.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One text of every category, in order: the smallest source that compiles.
inline const std::vector<std::string> kValidLines = {"E\t9403\tZu wenig Platz.",
                                                     "F\t9910\tAnderes Laufwerk wählen",
                                                     "H\t9420\tHilfezeile eins.",
                                                     "I\t32\tDie Installation ist abgeschlossen.",
                                                     "K\t1\t(nicht belegt)",
                                                     "T\t9603\tAbbrechen",
                                                     "U\t2300\tEinlesen der Datensicherung"};

inline std::string Join(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string source;
  for (const std::string& line : lines) source += line + std::string(end);
  return source;
}

// The valid source with line `line_no` (1-based) replaced.
inline std::string ValidWith(std::size_t line_no, const std::string& line) {
  std::vector<std::string> lines = kValidLines;
  lines.at(line_no - 1) = line;
  return Join(lines);
}
