#pragma once

#include <QObject>

// Tells its listeners that the look changed (the system switched between light and dark).
// It holds no state of its own; the colours come from the shell's theme.
class ThemeService : public QObject {
    Q_OBJECT
public:
    explicit ThemeService(QObject *parent = nullptr) : QObject(parent) {}

    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
};
