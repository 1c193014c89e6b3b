// The man page of the tool, written from its command tree, as the bash completion is, so
// that it names every command and option the tool has.
#pragma once

#include <iosfwd>
#include <string_view>

namespace CLI {
class App;
}

namespace cli {

// The page in roff (man(7)): `app`'s description, its own options, then each command
// with its arguments, its description and its options. `version` heads the page.
void write_man_page(const CLI::App& app, std::string_view version, std::ostream& out);

}  // namespace cli
