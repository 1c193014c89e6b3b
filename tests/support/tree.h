// Snapshots of a folder tree and the differences between two of them: how tests see what
// a run left behind, and that nothing outside its folders changed.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace support {

// Every entry below a folder by its path relative to it ("WWEIHERIXD/TEICH/STAMM.DAT"),
// with the prefix of add_tree in front: a file's bytes, a folder's "/". Links are followed.
using Tree = std::map<std::string, std::string>;

inline constexpr std::string_view kFolderMark = "/";

// Adds every entry below `dir` to `tree`, each name after `prefix`.
inline void add_tree(Tree& tree, const std::filesystem::path& dir, const std::string& prefix = "") {
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string& bytes = tree[prefix + e.path().lexically_relative(dir).string()];
    if (e.is_directory()) {
      bytes = kFolderMark;
    } else if (!e.is_regular_file()) {
      bytes = "<no plain file>";  // a pipe or a device: reading it would never end
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      bytes = in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<unreadable>";
    }
  }
}

inline Tree snapshot(const std::filesystem::path& dir) {
  Tree tree;
  add_tree(tree, dir);
  return tree;
}

// How `after` differs from `before`, one short line an entry, in name order: "-name" is
// gone, "~name" has changed, "+name" is new; at most `at_most` lines. Empty when equal.
inline std::vector<std::string> differences(
    const Tree& before, const Tree& after,
    std::size_t at_most = std::numeric_limits<std::size_t>::max()) {
  std::vector<std::string> lines;
  for (const auto& [name, bytes] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      lines.push_back("-" + name);
    } else if (it->second != bytes) {
      lines.push_back("~" + name);
    }
  }
  for (const auto& [name, bytes] : after) {
    if (!before.contains(name)) lines.push_back("+" + name);
  }
  if (lines.size() > at_most) lines.resize(at_most);
  return lines;
}

}  // namespace support
