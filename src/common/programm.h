// The start and the end of a run of the shared routines.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/zustand.h"

namespace weiherix {

// Makes the shared routines ready: the application drive, the folder test, the message
// texts, the defaults and the free-space test. lauf_ok tells whether the run may go on.
// `schluss` is the closing routine of the application (ende_proc).
void programm_start(Routine schluss);

// Deletes the screen-table files (through tab_loesch_proc, which the screen tables
// install) and the print scratch file, shows the end picture with `titel`
// as caption for two seconds and ends the process with exit code 0.
[[noreturn]] void programm_ende(std::string_view titel);

void druckdateien_loeschen();

// Minimum free space on the application drive, in the millions of bytes that the messages
// call MB, and in bytes. A drive whose free space is unknown has less.
inline constexpr std::int32_t kMindestFreiMB = 15;
inline constexpr std::int64_t kMindestFrei = std::int64_t{kMindestFreiMB} * 1000000;

}  // namespace weiherix
