#pragma once

#include <QCoro/QCoroTask>

class AnalyticsService;
class ParseService;

// Identifies the signed-in backend user to analytics by objectId, with the e-mail address
// and display name for the profile; does nothing while nobody is signed in.
QCoro::Task<> identifySignedInUser(ParseService &parseService, AnalyticsService &analytics);
