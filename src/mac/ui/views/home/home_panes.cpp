/*
 * Supplies the default home panes: each builder makes a PlaceholderView titled with the pane's
 * name, ignores the context and parents the view to the given widget.
 */
#include "mac/ui/views/home/home_panes.h"

#include "mac/ui/views/placeholder_view.h"

HomePanes HomePanes::placeholders()
{
    auto placeholder = [](const QString &title) -> Builder {
        return [title](const HomePaneContext &, QWidget *parent) -> QWidget * {
            return new PlaceholderView(title, parent);
        };
    };
    return {placeholder(QStringLiteral("Welcome")), placeholder(QStringLiteral("Accounts")),
            placeholder(QStringLiteral("Settings"))};
}
