#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// The items of a window's sidebar: a glyph and a name per row, one of them selected.
// Choosing a row tells the window, which decides what is selected.
class SidebarList : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { house, person, gear, commit, merge, star };
    struct Item {
        QString title;
        Glyph glyph;
    };

    static constexpr int kRowHeight = 30;

    explicit SidebarList(QList<Item> items, QWidget *parent = nullptr);

    int count() const { return int(m_items.size()); }
    QString titleAt(int index) const { return m_items.value(index).title; }
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // Where the row is drawn, for a click in a test.
    QRect rowRect(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void itemChosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<Item> m_items;
    int m_current = 0;
};
