#pragma once

#include "core/viewmodels/review_action_area.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The selected review's title and what the user may do with it: a push button, with a
// pull-down of further actions beside it, or a badge and perhaps the delete icon.
class ReviewHeader : public QWidget {
    Q_OBJECT
public:
    explicit ReviewHeader(QWidget *parent = nullptr);

    void setContent(const QString &title, ReviewActionArea area);
    const ReviewActionArea &area() const { return m_area; }

    QLabel *titleLabel() const { return m_title; }
    // Present only while the area has them.
    QPushButton *actionButton() const { return m_button; }
    QToolButton *menuButton() const { return m_menuButton; }
    QMenu *menu() const { return m_menu; }
    QToolButton *deleteButton() const { return m_delete; }
    QWidget *badge() const { return m_badge; }
    // Where the pull-down opens, in screen coordinates.
    QPoint menuPosition() const;

Q_SIGNALS:
    void commandChosen(ReviewActionArea::Command command);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuildArea();

    QLabel *m_title;
    QHBoxLayout *m_areaLayout;
    ReviewActionArea m_area;
    bool m_built = false;
    QPushButton *m_button = nullptr;
    QToolButton *m_menuButton = nullptr;
    QMenu *m_menu = nullptr;
    QToolButton *m_delete = nullptr;
    QWidget *m_badge = nullptr;
};
