#pragma once

#include <QSvgRenderer>
#include <QWidget>

// An SVG picture of a fixed size, scaled to fit with its aspect ratio kept.
class SvgImage : public QWidget {
    Q_OBJECT
public:
    SvgImage(const QString &path, QSize size, QWidget *parent = nullptr);

    bool isValid() const { return m_renderer.isValid(); }
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSvgRenderer m_renderer;
    QSize m_size;
};
