// The stops of a run on Windows: none are caught. A console's Ctrl+C or the close of its
// window ends the program from another thread while the run goes on writing into its
// folder, which could not be removed under it; the program ends, lets go of the folder's
// lock, and the next run removes the folder (scratch_folder.h).
#include "platform/host/scratch_folder.h"

namespace platform::host {

StopsHeld::StopsHeld() = default;
StopsHeld::~StopsHeld() = default;

void end_at_stop(std::intptr_t) {}
void forget_at_stop(std::intptr_t) {}

namespace scratch_backend {

void guard(const std::filesystem::path&, const std::filesystem::path&) {}
void unguard(const std::filesystem::path&) {}

}  // namespace scratch_backend

}  // namespace platform::host
