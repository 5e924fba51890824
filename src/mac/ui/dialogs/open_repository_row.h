#pragma once

#include "core/models/platform.h"
#include "mac/ui/widgets/tappable_row.h"

#include <QWidget>
#include <functional>

class QToolButton;

// One repository row of the open-repository dialog: the platform's mark, the name and a
// smaller line under it. A row with a remove action shows a grey background and a red
// trash button while the pointer is over it.
class OpenRepositoryRow : public TappableRow {
    Q_OBJECT
public:
    OpenRepositoryRow(Platform platform, const QString &title, const QString &subtitle, std::function<void()> onTap,
                      std::function<void()> onRemove = {}, QWidget *parent = nullptr);

    QToolButton *removeButton() const { return m_remove; }

    // The brand mark of a platform: its initials on its colour.
    static QWidget *platformMark(Platform platform);

protected:
    bool showsHover() const override { return m_remove != nullptr; }
    void hoverChanged(bool hovered) override;

private:
    QToolButton *m_remove = nullptr;
};
