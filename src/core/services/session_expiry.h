#pragma once

class NavigationService;
class NotificationService;
class ParseService;

// Takes the application back to sign-in when the backend no longer accepts the session:
// the notifications are unsubscribed and the sign-in route is shown on a cleared stack, as
// signing out does. All three must outlive the application's run.
void followSessionExpiry(ParseService &parse, NotificationService &notifications, NavigationService &navigation);
