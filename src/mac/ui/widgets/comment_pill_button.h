#pragma once

#include <QAbstractButton>

// "Comments (N)" in the diff panel's header, with a chat symbol: filled in blue while the comment
// cards are shown under their lines, outlined otherwise. A click toggles the cards.
class CommentPillButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;
    static constexpr int kPaddingX = 8;
    static constexpr int kPaddingY = 4;
    static constexpr int kIconGap = 4;
    static constexpr qreal kRadius = 4;

    explicit CommentPillButton(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    // The cards are shown: the pill is filled.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;

    int m_count = 0;
    bool m_active = false;
};
