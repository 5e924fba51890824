#pragma once

#include <QPointer>
#include <QWidget>

// A blank as tall as another widget of the same column while that widget is shown, and of no
// height while it is hidden. Put above a centred column, it keeps the rest of the column in
// place when a line below it comes and goes.
class MirrorSpacer : public QWidget {
public:
    explicit MirrorSpacer(QWidget *mirrored, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_mirrored;
};
