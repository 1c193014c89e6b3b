// A dry run in a scratch folder that goes with it, whichever way the run ends: the run
// itself is a child process, and this process waits for it and then removes the folder.
// A run stopped by SIGINT, SIGTERM or SIGHUP, or one that crashes, leaves nothing behind;
// only SIGKILL of this process does, which nothing can catch, and the next dry run removes
// what it left (platform/host/scratch_folder.h).
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>

namespace simulation {

// Makes a fresh folder "weiherix-simulate-N" in the system's temporary folder (TMPDIR),
// runs `run` with it in a child process and removes the folder when the child has ended.
// The result is the run's exit code; 1 after a message on `err` when the folder cannot be
// made or the run ends otherwise than by returning. SIGINT, SIGTERM and SIGHUP (those not
// ignored) end the run and then this process, by the same signal, once the folder is gone.
int run_in_scratch(const std::function<int(const std::filesystem::path& scratch)>& run,
                   std::ostream& err);

}  // namespace simulation
