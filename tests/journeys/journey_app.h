#pragma once

#include <QApplication>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class KorvalenMacApp;
class MainWindow;

// The application as main.cpp wires it (the process-wide locator, the router, the windows and
// the services) against the local backend, started and stopped inside a test. One runs at a
// time in a process; a second user is a second process.
class JourneyApp {
public:
    // `settings` are the application's environment settings on top of those the local backend
    // wrote (KORVALEN_GITHUB_API_URL and the like); each app gets a keychain service of its own
    // unless `settings` names one, so a restart with the same name finds the stored session.
    explicit JourneyApp(QHash<QString, QString> settings = {});
    ~JourneyApp();
    JourneyApp(const JourneyApp &) = delete;
    JourneyApp &operator=(const JourneyApp &) = delete;

    // Builds the services and the root and runs the start-up, as the process start does.
    void start();
    // Closes the windows and releases the services, as the end of the event loop does.
    void stop();
    bool isRunning() const { return m_root != nullptr; }

    MainWindow *window() const;
    QString currentRoute() const;
    QString keychainServiceName() const { return m_settings.value(QStringLiteral("KORVALEN_KEYCHAIN_SERVICE_NAME")); }

    // The visible widget of the current window tree with this object name and type, or none.
    template <typename T>
    T *find(const QString &objectName) const
    {
        for (QWidget *top : topLevels()) {
            for (T *widget : top->findChildren<T *>(objectName)) {
                if (widget->isVisible())
                    return widget;
            }
            if (auto *self = qobject_cast<T *>(top); self && top->objectName() == objectName && top->isVisible())
                return self;
        }
        return nullptr;
    }

private:
    static QList<QWidget *> topLevels();

    QHash<QString, QString> m_settings;
    std::unique_ptr<KorvalenMacApp> m_root;
};

// What a user does: real mouse clicks and key presses on visible widgets, after waiting for
// them to appear. Each fails the current test with the widget's name when it never appears.
namespace journey {
// The visible widgets of type T in every visible window.
template <typename T>
QList<T *> visibleWidgets()
{
    QList<T *> found;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (T *widget : top->findChildren<T *>()) {
            if (widget->isVisible())
                found.append(widget);
        }
    }
    return found;
}
// Clicks the centre of the visible widget with this object name.
bool click(const JourneyApp &app, const QString &objectName, int timeoutMs = 15000);
// Clicks the visible, enabled button that shows `text` (as drawn: "&&" reads as "&").
bool clickText(const JourneyApp &app, const QString &text, int timeoutMs = 15000);
// Focuses the visible line edit with this object name, selects what it holds and types `text`.
bool type(const JourneyApp &app, const QString &objectName, const QString &text, int timeoutMs = 15000);
// Waits until the application's current route is `route`.
bool waitForRoute(const JourneyApp &app, const QString &route, int timeoutMs = 30000);
// The texts of every visible label in the application's windows (for "is it on screen").
QStringList visibleTexts(const JourneyApp &app);
// Waits until some visible label or button shows `text` (a substring).
bool waitForText(const JourneyApp &app, const QString &text, int timeoutMs = 15000);
} // namespace journey
