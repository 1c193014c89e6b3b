// "weiherix-medium texts": compiles the UTF-8 source of the message texts into the record
// file "text.txt" that the setup reads, and dumps such a file back into source form.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "formats/message_text.h"

namespace CLI {
class App;
}

namespace tools {

struct TextsResult {
  std::vector<formats::MessageRecord> records;
  std::vector<std::string> errors;    // "NAME:LINE: ...", or "NAME: ..." for the whole file
  std::vector<std::string> warnings;  // same form, without the "warning: " prefix
};

// Parses and checks a text source: one record per line, "category TAB number TAB text".
// source_name only prefixes the messages. The records are valid for the file only when
// there are no errors.
TextsResult parse_text_source(std::string_view utf8_source, std::string_view source_name);

// The bytes of "text.txt" for checked records.
std::string encode_text_file(const std::vector<formats::MessageRecord>& records);

// One source line per whole record, in UTF-8; bytes after the last whole record are left
// to the caller to report.
std::string dump_text_file(std::string_view bytes);

// The subcommands with their file handling and messages; they return the exit code.
int run_texts_compile(const std::string& source_path, const std::string& out_path,
                      std::ostream& err);
int run_texts_dump(const std::string& path, std::ostream& out, std::ostream& err);

// Registers "texts compile" and "texts dump"; the chosen command stores its exit code.
void add_texts_command(CLI::App& app, int& exit_code);

}  // namespace tools
