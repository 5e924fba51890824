#pragma once

#include <QLatin1StringView>

// The top-level routes of the application.
namespace AppRoutes {
inline constexpr QLatin1StringView startup{"/"};
inline constexpr QLatin1StringView login{"/login-view"};
inline constexpr QLatin1StringView signup{"/signup-view"};
inline constexpr QLatin1StringView home{"/home-view"};
} // namespace AppRoutes
