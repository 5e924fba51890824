#pragma once

#include "contract_probe.h"

#include "parse/live_query_subscription.h"

#include <QList>
#include <QObject>
#include <QString>

// Records the events of one subscription: kind ("create", "update", "enter", "leave",
// "delete"), objectId, title and whether the object came typed.
struct LiveQueryLog {
    struct Event {
        QString kind;
        QString objectId;
        QString title;
        bool typed = false;
    };
    QList<Event> events;

    void attach(parse::LiveQuerySubscription *subscription, QObject *context);
    bool has(const QString &kind, const QString &objectId, const QString &title = {}) const;
    bool mentions(const QString &objectId) const;
    QString describe() const;
};
