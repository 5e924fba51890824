#pragma once

#include "core/models/repository.h"
#include "mac/ui/widgets/tappable_row.h"

#include <QWidget>
#include <functional>

// One repository of the Welcome pane's picker: a padlock for a private repository or a
// folder, the full name in blue, and when the update time is known "Updated <when>" under
// it. The whole row is tappable.
class WelcomeRepositoryRow : public TappableRow {
    Q_OBJECT
public:
    WelcomeRepositoryRow(const Repository &repository, const QString &updated, std::function<void()> onTap,
                         QWidget *parent = nullptr);
};
