#pragma once

#include <QByteArray>

// How the application and its sign-in process talk, one line at a time. The application
// starts the process with the callback and, on X11, its window to stay above; it writes the
// page to open as the first line of the process's input and may later write `closeLine`. The
// process answers on its output with the words below; it ends after the callback, when its
// window is closed, and when its input ends (the application went away).
namespace webAuthProtocol {
inline constexpr char program[] = "korvalen-web-auth";
inline constexpr char callbackOption[] = "--callback";
inline constexpr char parentWindowOption[] = "--parent-window";

inline const QByteArray closeLine = QByteArrayLiteral("close");
inline const QByteArray openedLine = QByteArrayLiteral("opened");
// Followed by " ok" or " failed".
inline const QByteArray loadedWord = QByteArrayLiteral("loaded");
// Followed by a blank and the callback URL, encoded.
inline const QByteArray callbackWord = QByteArrayLiteral("callback");
} // namespace webAuthProtocol
