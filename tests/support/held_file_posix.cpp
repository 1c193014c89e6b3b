// The posix drives' stand-in: the renames and removals of the file fail with 32 for the
// time of the hold, counted from the first of them. Ending a hold takes back every fault.
#include "platform/codes.h"
#include "support/fault_drives.h"
#include "support/held_file.h"

namespace support {

struct HeldFile::Holder {};

HeldFile::HeldFile(const std::string& path, std::uint32_t ms) : holder_(new Holder) {
  for (const auto op : {fault_drives::FileOp::rename, fault_drives::FileOp::remove}) {
    fault_drives::inject_fault(op, path, 1, platform::code::kSharingViolation, ms);
  }
}

HeldFile::~HeldFile() { fault_drives::clear_faults(); }

}  // namespace support
