#pragma once

#include "support/fake_http_server.h"

#include <QStringList>
#include <parse/client_settings.h>

// A stand-in backend for the pictures of the Reviews pane: it answers, in the backend's REST
// shapes, the reads of one signed-in user ("Ada Lovelace") who takes part in three reviews of
// one repository. The first of them is being reviewed, holds the given commits, two
// reviewers, an agent run and two comments. Nothing it answers leaves the machine.
class SampleReviewBackend {
public:
    static inline const QString reviewId = QStringLiteral("rvParser");
    static inline const QString email = QStringLiteral("ada@example.com");

    SampleReviewBackend(QString repositoryUrl, QStringList commitHashes, QString commentedFile);

    parse::ClientSettings settings() const;

private:
    std::optional<FakeResponse> answer(const RecordedRequest &request) const;

    QString m_repositoryUrl;
    QStringList m_commitHashes;
    QString m_commentedFile;
    FakeHttpServer m_server;
};
