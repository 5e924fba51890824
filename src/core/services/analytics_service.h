#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

// Records usage events and user profiles while the user has not opted out.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;

    // Reads the project token, the opt-in flag and the distinct id; start-up runs it once.
    virtual QCoro::Task<> initialize() = 0;
    // Records the event; nothing is awaited and nothing is raised.
    virtual void track(const QString &event, const std::optional<QJsonObject> &properties = std::nullopt) = 0;
    // Sends the events recorded so far; a failure keeps them for the next try.
    virtual QCoro::Task<> flush() = 0;
    // Records events under `distinctId` from now on; e-mail and name go to the user's profile.
    virtual QCoro::Task<> identify(QString distinctId, std::optional<QString> email, std::optional<QString> name) = 0;

    // The user's choice to share usage data, kept under "analytics_opt_in"; false until
    // initialize has read it.
    virtual bool isOptedIn() const = 0;
    // Stores "true"; a failure to store is ignored.
    virtual QCoro::Task<> optIn() = 0;
    // Stores "false" and drops the events not yet sent; a failure to store is ignored.
    virtual QCoro::Task<> optOut() = 0;

    // The "App Opened" properties: per display, numbered from 1, "monitor<n>Size" (logical
    // width x height) and "monitor<n>Dpr" (the pixel ratio).
    virtual QJsonObject displayProperties() const;
};
