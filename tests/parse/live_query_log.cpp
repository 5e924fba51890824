/*
 * Turns a live-query subscription's signals into a list of Event records and searches that list.
 * attach binds each of the five signals to a handler that appends one Event labelled with its
 * kind. has, mentions and describe only read the list, in arrival order.
 */
#include "live_query_log.h"

void LiveQueryLog::attach(parse::LiveQuerySubscription *subscription, QObject *context)
{
    auto record = [this](const QString &kind) {
        return [this, kind](const parse::ObjectPtr &object) {
            // An object that is not a ContractProbe is still logged, with an empty title and typed
            // false.
            const auto probe = std::dynamic_pointer_cast<ContractProbe>(object);
            events.append({kind, object->objectId(), probe ? probe->title() : QString(), probe != nullptr});
        };
    };
    // Each handler runs in context's thread, and Qt drops the connection when context is
    // destroyed.
    QObject::connect(subscription, &parse::LiveQuerySubscription::created, context, record(QStringLiteral("create")));
    QObject::connect(subscription, &parse::LiveQuerySubscription::updated, context, record(QStringLiteral("update")));
    QObject::connect(subscription, &parse::LiveQuerySubscription::entered, context, record(QStringLiteral("enter")));
    QObject::connect(subscription, &parse::LiveQuerySubscription::left, context, record(QStringLiteral("leave")));
    QObject::connect(subscription, &parse::LiveQuerySubscription::deleted, context, record(QStringLiteral("delete")));
}

bool LiveQueryLog::has(const QString &kind, const QString &objectId, const QString &title) const
{
    for (const Event &event : events) {
        // A null title matches any title, so has(kind, id) ignores titles altogether.
        if (event.kind == kind && event.objectId == objectId && (title.isNull() || event.title == title))
            return true;
    }
    return false;
}

bool LiveQueryLog::mentions(const QString &objectId) const
{
    for (const Event &event : events) {
        if (event.objectId == objectId)
            return true;
    }
    return false;
}

QString LiveQueryLog::describe() const
{
    QStringList lines;
    for (const Event &event : events)
        lines.append(event.kind + QLatin1Char(' ') + event.objectId + QLatin1Char(' ') + event.title);
    return lines.join(QStringLiteral("; "));
}
