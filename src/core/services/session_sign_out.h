#pragma once

#include <QCoro/QCoroTask>

class NavigationService;
class NotificationService;
class ParseService;

// Signing out: the notification subscription ends first, then the backend session, then the
// route stack is cleared and shows the sign-in screen. Failures pass to the caller, and then
// the route stays.
QCoro::Task<> signOut(NotificationService &notifications, ParseService &parseService, NavigationService &navigation);
