#pragma once

#include "support/fake_http_server.h"

#include <QHash>
#include <QString>

// GitHub as the journeys meet it, on loopback: the OAuth pages (the authorize page approves at
// once and hands the asked login back as the code), the API under "/api" answering each user
// by the token it was given, and one repository "octo/app" with two commits that change one
// file. Every answer is in the shape GitHub documents for it.
class JourneyGithub {
public:
    JourneyGithub();
    // When the test has failed, says in the log which requests went unanswered.
    ~JourneyGithub();

    // The application's settings that point GitHub at this host.
    QHash<QString, QString> settings() const;

    static inline const QString owner = QStringLiteral("octo");
    static inline const QString name = QStringLiteral("app");
    static QString fullName() { return owner + u'/' + name; }
    static inline const QString filePath = QStringLiteral("src/greeting.cpp");
    static inline const QString firstSha = QStringLiteral("1111111111111111111111111111111111111111");
    static inline const QString secondSha = QStringLiteral("2222222222222222222222222222222222222222");
    static inline const QString firstMessage = QStringLiteral("Add the greeting");
    static inline const QString secondMessage = QStringLiteral("Greet by name");

    // Requests that no answer was scripted for, to say what a screen asked in vain.
    QStringList unanswered() const;

    FakeHttpServer &server() { return m_server; }

private:
    std::optional<FakeResponse> answer(const RecordedRequest &request) const;

    FakeHttpServer m_server;
};
