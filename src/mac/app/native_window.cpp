/*
 * Merges the window's title bar and toolbar, an effect Qt applies only on macOS.
 */
#include "mac/app/native_window.h"

#include <QMainWindow>

void configureNativeWindow(QMainWindow *window)
{
    window->setUnifiedTitleAndToolBarOnMac(true);
}
