#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;

// A row of a list: leading (then 10 px), title above subtitle (2 px apart) in the free width,
// then 8 px and trailing. A selected row is tinted with system blue. A click anywhere on the
// row, its empty parts included, calls onTap; with no onTap the row takes no click.
class MacosListTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 12;
    static constexpr int kPaddingY = 8;
    static constexpr int kLeadingGap = 10;
    static constexpr int kTrailingGap = 8;
    static constexpr int kSubtitleGap = 2;

    explicit MacosListTile(QWidget *title = nullptr, QWidget *parent = nullptr);

    // The row takes ownership of the widgets it is given; none removes the part.
    void setLeading(QWidget *leading);
    void setTitle(QWidget *title);
    void setSubtitle(QWidget *subtitle);
    void setTrailing(QWidget *trailing);
    QWidget *leading() const { return m_leading; }
    QWidget *title() const { return m_title; }
    QWidget *subtitle() const { return m_subtitle; }
    QWidget *trailing() const { return m_trailing; }

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    void setOnTap(std::function<void()> onTap);
    bool hasOnTap() const { return bool(m_onTap); }

    // The colour a selected row is drawn with in the appearance in force (none when unselected).
    QColor tintColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void replace(QPointer<QWidget> &slot, QWidget *widget);
    void rebuild();

    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_title;
    QPointer<QWidget> m_subtitle;
    QPointer<QWidget> m_trailing;
    bool m_selected = false;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};
