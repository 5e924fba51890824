#pragma once

class QMainWindow;

// Gives the window the platform's look. The screens carry their own toolbar at the top, so
// the window adds no bar of its own: on macOS the title bar merges with the content; under
// X11 and Wayland the window manager's title bar shows the title and moves the window.
// Applied once, when the window is made.
void configureNativeWindow(QMainWindow *window);
