// The DACL of a file or folder as a Windows test reads it: which SIDs it lets in.
#pragma once

#include <windows.h>
// The security functions need the types of windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace support {

inline constexpr char kSystem[] = "S-1-5-18";

inline std::wstring Wide(const std::string& utf8) {
  std::wstring out(utf8.size(), L'\0');
  out.resize(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(),
                                 static_cast<int>(out.size())));
  return out;
}

inline std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string out(text);
  LocalFree(text);
  return out;
}

inline std::string UserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  alignas(void*) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD size = 0;
  const bool ok = GetTokenInformation(token, TokenUser, user, sizeof(user), &size);
  CloseHandle(token);
  return ok ? SidText(reinterpret_cast<TOKEN_USER*>(user)->User.Sid) : "?";
}

// The SIDs that the DACL of `path` lets in; "everyone" for a missing DACL.
inline std::vector<std::string> AllowedSids(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"unreadable"};
  }
  std::vector<std::string> sids;
  if (dacl == nullptr) sids.push_back("everyone");
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE) {
      sids.push_back(SidText(&allowed->SidStart));
    }
  }
  LocalFree(descriptor);
  return sids;
}

// Whether the DACL of `path` lets in the user who runs the test and no one else. On
// Windows it then holds the user alone; Wine keeps a DACL as the mode of its host file and
// reads it back with the system's entry added, so that is allowed too.
inline bool UserAlone(const std::string& path) {
  const std::string user = UserSid();
  const std::vector<std::string> sids = AllowedSids(path);
  return std::find(sids.begin(), sids.end(), user) != sids.end() &&
         std::all_of(sids.begin(), sids.end(),
                     [&](const std::string& sid) { return sid == user || sid == kSystem; });
}

}  // namespace support
