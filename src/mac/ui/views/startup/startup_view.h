#pragma once

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class NavigationService;

// The splash of route "/": the logo, the product's name and a progress circle, while the
// start-up logic decides where to go. When that logic fails, the failure is printed as a
// start-up error and the sign-in screen follows, so the splash never stays for good.
class StartupView : public QWidget {
    Q_OBJECT
public:
    using Logic = std::function<QCoro::Task<>()>;

    static constexpr int kLogoSide = 80;

    StartupView(NavigationService &navigation, Logic logic, QWidget *parent = nullptr);

private:
    static QCoro::Task<> run(Logic logic, NavigationService *navigation);

    NavigationService &m_navigation;
    Logic m_logic;
};
