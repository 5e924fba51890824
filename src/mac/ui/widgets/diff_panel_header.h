#pragma once

#include "core/models/diff_view_mode.h"

#include <QList>
#include <QRect>
#include <QWidget>

class CommentPillButton;
class QComboBox;

// The header of the diff panel: the file's name and, under it, its directory, both cut with an
// ellipsis to the free width; then the green "+N" and red "-N" badges of the changed lines, the
// comment pill and the menu that switches between the diff and the whole file.
class DiffPanelHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kBadgeGap = 8;
    static constexpr int kSectionGap = 12;
    static constexpr int kBadgePaddingX = 6;
    static constexpr int kBadgePaddingY = 2;
    static constexpr qreal kBadgeRadius = 4;

    struct Badge {
        QString text;
        QRect rect;
        bool isAddition = false;
    };

    explicit DiffPanelHeader(QWidget *parent = nullptr);

    void setFile(const QString &filename);
    void setCounts(qint64 additions, qint64 deletions);
    // No pill without comments.
    void setComments(int count, bool cardsShown);
    void setViewMenu(bool shown, DiffViewMode mode);

    // The text after the last "/"; the text before it, empty without one.
    static QString baseName(const QString &filename);
    static QString directory(const QString &filename);

    const QString &filename() const { return m_filename; }
    const QList<Badge> &badges() const { return m_badges; }
    QRect titleRect() const { return m_titleRect; }
    CommentPillButton *pill() const { return m_pill; }
    QComboBox *viewMenu() const { return m_menu; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void pillClicked();
    void viewModeChosen(DiffViewMode mode);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont nameFont() const;
    QFont badgeFont() const;
    void relayout();

    QString m_filename;
    qint64 m_additions = 0;
    qint64 m_deletions = 0;
    CommentPillButton *m_pill;
    QComboBox *m_menu;
    QList<Badge> m_badges;
    QRect m_titleRect;
};
