#pragma once

#include <QWidget>

// Stands for a screen that is not built yet: its name in the middle of the window.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString &title, QWidget *parent = nullptr);
};
