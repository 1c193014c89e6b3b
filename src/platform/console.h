// The standard output and error of the tool: UTF-8 text, written as it is to a file or a
// pipe, where a script or an editor reads UTF-8, and to a console as the characters it
// stands for. On Windows a console shows bytes in its own code page (850 on a German
// system: "f├╝r" for "für"), so there the text goes to it as UTF-16 (WriteConsoleW).
#pragma once

#include <ostream>
#include <string_view>

namespace platform {

enum class StdStream { out, err };

// Writes the text to the stream; false when it could not be written. A console takes
// whole characters only: the caller hands over no character in pieces.
bool write_std(StdStream stream, std::string_view utf8);

// Whether the stream shows on a terminal (a console on Windows), where a line written over
// and over can show progress; not a file or a pipe.
bool is_terminal(StdStream stream);

// The stream as a std::ostream over write_std, which hands on whole characters only,
// and everything when flushed or at the end of the program.
std::ostream& std_stream(StdStream stream);

}  // namespace platform
