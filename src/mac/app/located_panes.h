#pragma once

#include "mac/ui/views/home/home_panes.h"
#include "mac/ui/views/repository/repository_panes.h"

#include <QString>

class QWidget;
class ServiceLocator;

// The panes of the home and repository windows over the located services. A screen that is
// not built yet is a placeholder with its name until its view takes its place here.
RepositoryPanes locatedRepositoryPanes(ServiceLocator &locator, QString rightsNotice);
HomePanes locatedHomePanes(ServiceLocator &locator, QString rightsNotice);

// The home window at the home route, with its view model over the located services.
QWidget *buildHomeScreen(ServiceLocator &locator, QString rightsNotice, QWidget *parent);
