#pragma once

// What the build fixed: the version, identifier, server addresses, update
// key and the platform the program was compiled for.

#include <string>

namespace qm::build {

inline constexpr const char* kAppVersion = QM_APP_VERSION;
inline constexpr const char* kAppIdentifier = QM_APP_IDENTIFIER;
inline constexpr const char* kApiBase = QM_API_BASE;
inline constexpr const char* kSiteBase = QM_SITE_BASE;
inline constexpr const char* kReleaseBase = QM_RELEASE_BASE;
inline constexpr const char* kUpdaterPublicKey = QM_UPDATER_PUBKEY;
inline constexpr const char* kOs = "linux";
#if defined(__x86_64__)
inline constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr const char* kArch = "aarch64";
#else
inline constexpr const char* kArch = "unknown";
#endif
// The platform as reports name it: "linux x86_64".
inline std::string os_and_arch() { return std::string(kOs) + ' ' + kArch; }

#ifdef QM_DEV_BUILD
inline constexpr bool kDevBuild = true;
#else
inline constexpr bool kDevBuild = false;
#endif

}  // namespace qm::build
