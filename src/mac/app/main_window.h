#pragma once

#include <QMainWindow>

// The application's one top-level window; screens are placed in it by the router.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
};
