#pragma once

#include <QWidget>
#include <functional>

// A list row that the whole of is tappable, on a rounded grey background while the pointer
// is over it (when the row shows hover at all). A row with an action is a Tab stop too:
// Return, Enter and Space tap it, and it wears the focus ring while it has the focus.
class TappableRow : public QWidget {
    Q_OBJECT
public:
    explicit TappableRow(std::function<void()> onTap, QWidget *parent = nullptr);

    bool isHovered() const { return m_hovered; }

protected:
    // Whether the row reacts to the pointer; true unless a row says otherwise.
    virtual bool showsHover() const { return true; }
    virtual void hoverChanged(bool hovered) { Q_UNUSED(hovered); }

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> m_onTap;
    bool m_hovered = false;
};
