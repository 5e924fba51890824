/*
 * Holds the route stack as a list of entries, each stamped by makeEntry. Every change emits
 * stackChanged so the window can rebuild its screens.
 */
#include "core/services/navigation_service.h"

NavigationService::NavigationService(QObject *parent) : QObject(parent) {}

QString NavigationService::currentRoute() const
{
    return m_stack.isEmpty() ? QString() : m_stack.constLast().route;
}

void NavigationService::replaceWith(const QString &route)
{
    if (m_stack.isEmpty())
        m_stack.append(makeEntry(route));
    else
        m_stack.last() = makeEntry(route);
    Q_EMIT stackChanged();
}

void NavigationService::clearStackAndShow(const QString &route)
{
    m_stack = {makeEntry(route)};
    Q_EMIT stackChanged();
}

NavigationService::Entry NavigationService::makeEntry(const QString &route)
{
    // Ids start at 1 and only grow. For example, replaceWith("home") called twice on an empty
    // stack yields entry 1 and then entry 2, and the two compare unequal.
    return Entry{route, m_nextId++};
}
