#pragma once
// Outside names the engine relies on, kept in one place.

namespace daza {
namespace engine_settings {

// The two public DNS resolvers every core configuration names.
inline constexpr const char* DNS_PRIMARY = "1.1.1.1";
inline constexpr const char* DNS_SECONDARY = "8.8.8.8";

// The service's hosts that pick a link's route: its two CDN front hosts (content and
// media) and its Turkey host. Stored in lower case: links are compared lower-cased.
inline constexpr const char* CDN_CONTENT_HOST = "cdn.velkvdaza.com";
inline constexpr const char* CDN_MEDIA_HOST = "media.velkvdaza.com";
inline constexpr const char* TURKEY_HOST = "tr.velkvdaza.com";

}  // namespace engine_settings
}  // namespace daza
