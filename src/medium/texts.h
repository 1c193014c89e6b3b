// The message text file "text.txt" that the setup reads: compiled from its UTF-8 source,
// dumped back into source form, and checked as the setup loads it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/message_text.h"
#include "formats/used_texts.h"
#include "medium/outcome.h"

namespace medium {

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

// What keeps the setup from loading the text file bytes, or from finding a non-empty text
// for each of used; empty for a sound file. A file that does not load is not searched.
std::vector<std::string> text_file_problems(std::string_view bytes,
                                            std::span<const formats::UsedText> used);

// Paths are named in messages as they were given.
struct CompileTextsOptions {
  std::filesystem::path source, out;
};
// Checks the source and writes its records to out; nothing is written when it has errors or
// out cannot be written (its folder is missing).
Outcome compile_texts(const CompileTextsOptions& options);

struct DumpedTexts : Outcome {
  std::string source;  // one source line per whole record
};
// The records of a text file as a source that compile accepts; nothing of a file that is no
// text file (bytes after the last whole record, a record of no category), only why not.
DumpedTexts dump_texts(const std::filesystem::path& file);

}  // namespace medium
