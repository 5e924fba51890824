#include "mac/app/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QApplication::setOrganizationName(QStringLiteral("Korvalen"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
