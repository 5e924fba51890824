#pragma once

class QMainWindow;
class QToolBar;

// Gives the window the platform's unified look: a toolbar inside the window that shows the
// window's title. Applied once, when the window is made; gives the toolbar.
QToolBar *configureNativeWindow(QMainWindow *window);
