// "weiherix-medium texts": compiles the UTF-8 source of the message texts into the record
// file "text.txt" that the setup reads, and dumps such a file back into source form.
#include <CLI/CLI.hpp>
#include <memory>
#include <ostream>

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/options.h"
#include "medium/texts.h"
#include "platform/host/host_files.h"

namespace cli {

namespace host = platform::host;

void add_texts_command(CLI::App& app, Context& context) {
  CLI::App* texts = app.add_subcommand("texts", "The message text file text.txt");
  texts->require_subcommand(1);

  // The option values must outlive this function: CLI11 fills them during parsing.
  struct Paths {
    std::string source, out, file;
  };
  auto paths = std::make_shared<Paths>();

  CLI::App* compile = texts->add_subcommand(
      "compile",
      "Check a UTF-8 source (one line per text: category TAB number TAB text) and write "
      "the records of text.txt");
  add_path(*compile, "SOURCE", paths->source, PathKind::file, "Text source, e.g. texte.tsv")
      ->required();
  add_path(*compile, "OUT", paths->out, PathKind::file, "File to write, e.g. text.txt")->required();
  set_examples(*compile, {{"Compile the shipped texts:",
                           "weiherix-medium texts compile data/texte.tsv text.txt"}});
  compile->callback([paths, &context] {
    context.exit_code = finish(medium::compile_texts({host::path_from_utf8(paths->source),
                                                      host::path_from_utf8(paths->out)}),
                               context);
  });

  CLI::App* dump = texts->add_subcommand(
      "dump",
      "Print the records of a text.txt as a source that compile accepts; nothing of a file "
      "that is no text file");
  add_path(*dump, "FILE", paths->file, PathKind::file, "Message text file")->required();
  set_examples(*dump, {{"Edit the texts of a text file, and compile them again:",
                        "weiherix-medium texts dump text.txt > texte.tsv"}});
  dump->callback([paths, &context] {
    const medium::DumpedTexts dumped = medium::dump_texts(host::path_from_utf8(paths->file));
    context.out << dumped.source;
    context.exit_code = finish(dumped, context);
  });
}

}  // namespace cli
