#pragma once
// Package constants.

namespace daza {

inline constexpr const char* VERSION = "1.6.2";          // the one version text
inline constexpr const char* APP_NAME = "Velk V Daza";   // product name, window title, log banners

}  // namespace daza
