/*
 * Shows the startup screen (logo, title and a spinning progress circle) and, on the next
 * event-loop turn, runs the supplied startup logic as a detached coroutine. When the logic throws,
 * the error is printed and navigation replaces the route with login; with no logic the screen just
 * stays.
 */
#include "mac/ui/views/startup/startup_view.h"

#include "core/services/app_routes.h"
#include "core/services/navigation_service.h"
#include "core/utils/detached_task.h"
#include "core/utils/startup_error.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/form_fields.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/svg_image.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

StartupView::StartupView(NavigationService &navigation, Logic logic, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("startupView"));
    QVBoxLayout *column = formFields::centredColumn(this, 400);

    auto *logo = new SvgImage(QStringLiteral(":/korvalen/korvalen_logo.svg"), QSize(kLogoSide, kLogoSide));
    logo->setObjectName(QStringLiteral("startupLogo"));
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto *title = new QLabel(QStringLiteral("Korvalen"));
    title->setObjectName(QStringLiteral("startupTitle"));
    title->setFont(MacosTheme::of(this).typography.title1);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(40);

    column->addWidget(new ProgressCircle(10), 0, Qt::AlignHCenter);

    // Once, when the view is up; the logic usually replaces this route.
    if (m_logic) {
        // A zero-delay timer starts the logic after the constructor returns; the logic and the
        // navigation pointer are passed by copy, so run does not reach into the view.
        QTimer::singleShot(0, this, [this] {
            static const Logger logger("korvalen.startup");
            startDetached(run(m_logic, &m_navigation), QStringLiteral("Startup logic failed"), logger);
        });
    }
}

QCoro::Task<> StartupView::run(Logic logic, NavigationService *navigation)
{
    // Runs apart from the view: the view goes when the route is replaced.
    try {
        co_await logic();
    } catch (const std::exception &error) {
        printStartupError(error);
        // Any failure of the logic, whatever its kind, ends on the login route.
        navigation->replaceWith(AppRoutes::login);
    } catch (...) {
        // Exceptions not derived from std::exception carry no message, so a fixed text is printed
        // instead.
        printStartupError(QStringLiteral("unknown error"));
        navigation->replaceWith(AppRoutes::login);
    }
}
