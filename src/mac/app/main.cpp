#include "core/services/config.h"
#include "mac/app/main_window.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    int configExitCode = 0;
    const std::optional<Config> config = Config::fromCommandLine(argc, argv, configExitCode);
    if (!config)
        return configExitCode;
    config->applyPlatformWebHosts();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    QApplication::setOrganizationName(QStringLiteral("Korvalen"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
