// weiherix-medium: writes and checks the files that the WEIHERIX setup reads.
#include <string>
#include <vector>

#include "cli/commands.h"
#include "formats/medium.h"
#include "formats/message_text.h"
#include "formats/stamm.h"
#include "platform/arguments.h"
#include "platform/console.h"

namespace {

// The tool's version and the formats it writes, for a build log or a support call.
std::string version_text() {
  return "weiherix-medium " WX_VERSION "\nwrites: data version " +
         std::string(formats::kDatenVersion) + " (master record), message texts in records of " +
         std::to_string(formats::kMessageRecordSize) + " bytes, the archive pair " +
         std::string(formats::kKatalogDatei) + " / " + std::string(formats::kDatenDatei) +
         ", backup sets TEInnnnn.Wnn / TEInnnnn.nnn, the checksum list " +
         std::string(formats::kPruefsummenDatei);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments = platform::program_arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  std::ostream& out = platform::std_stream(platform::StdStream::out);
  std::ostream& err = platform::std_stream(platform::StdStream::err);
  const int exit_code = cli::run(static_cast<int>(pointers.size()), pointers.data(),
                                 version_text(), out, err,
                                 platform::is_terminal(platform::StdStream::err));
  out.flush();
  return exit_code;
}
