#include "mac/app/main_window.h"

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Korvalen"));
    setUnifiedTitleAndToolBarOnMac(true);
    resize(1280, 800);
}
