#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The route stack of the application window, kept apart from any widget so that services
// and view models navigate without a view. The window builds a screen for each entry.
class NavigationService : public QObject {
    Q_OBJECT
public:
    // One shown route; the id tells two entries of the same route apart, so that replacing a
    // route with itself still builds a new screen.
    struct Entry {
        QString route;
        quint64 id = 0;
        bool operator==(const Entry &) const = default;
    };

    explicit NavigationService(QObject *parent = nullptr);

    // The route on top of the stack, or "" before the first route is shown.
    QString currentRoute() const;
    const QList<Entry> &stack() const { return m_stack; }

    // The current route is replaced by the named one (shown alone when the stack is empty).
    void replaceWith(const QString &route);
    // Every route is removed and the named one shown.
    void clearStackAndShow(const QString &route);

Q_SIGNALS:
    void stackChanged();

private:
    Entry makeEntry(const QString &route);

    QList<Entry> m_stack;
    quint64 m_nextId = 1;
};
