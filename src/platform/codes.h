// The result codes the program tests for: Windows error codes as the system gives them,
// plus the run-time library's own 100 (read past the end), 101 (short or failed write) and
// 103 (file not open). Every layer names a code through these constants.
#pragma once

namespace platform::code {

inline constexpr int kOk = 0;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidData = 13;
inline constexpr int kWriteProtected = 19;
inline constexpr int kNotReady = 21;
inline constexpr int kNotSameDevice = 17;
inline constexpr int kSharingViolation = 32;
inline constexpr int kFileExists = 80;
inline constexpr int kReadPastEnd = 100;
inline constexpr int kWriteFailed = 101;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kInvalidName = 123;
// A write error of the drive probe; a drive that fails with it cannot take a backup.
inline constexpr int kHardwareFault = 162;
inline constexpr int kAlreadyExists = 183;

}  // namespace platform::code
