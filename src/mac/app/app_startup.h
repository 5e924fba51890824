#pragma once

#include "core/viewmodels/startup_view_model.h"
#include "mac/app/app_router.h"
#include "mac/ui/views/startup/startup_view.h"

#include <QCoro/QCoroTask>
#include <memory>

class KorvalenMacApp;
class ServiceLocator;
struct Config;

// Registers every service of the application as a lazy singleton built from `config`, in
// the order in which the application's parts build on each other. Nothing is built here.
void setupLocator(ServiceLocator &locator, const Config &config);

// Initialises the sidebar state, the backend client and analytics in turn, each on its own
// guard: a failure is printed as a start-up error and the next step still runs.
QCoro::Task<> initializeServices(ServiceLocator &locator);

// What subscribes the signed-in user to their notifications at start-up.
StartupViewModel::NotificationSubscriber notificationSubscriber(ServiceLocator &locator);

// The splash's logic: the initialisations, then a StartupViewModel over the located services,
// run once.
StartupView::Logic startupLogic(ServiceLocator &locator, StartupViewModel::NotificationSubscriber subscribe,
                                std::chrono::milliseconds splashDelay = StartupViewModel::defaultSplashDelay);

// The sign-in, sign-up and home screens over the located services; a sign-in subscribes to
// the notifications with `subscribe`. The about box shows `rightsNotice`.
AppRouter::Screens locatedScreens(ServiceLocator &locator, StartupViewModel::NotificationSubscriber subscribe,
                                  QString rightsNotice = {});

// The application's root over the located services, with the router and screens the
// application runs with; the about box shows `rightsNotice`.
std::unique_ptr<KorvalenMacApp> buildApplicationRoot(ServiceLocator &locator, QString rightsNotice = {});
