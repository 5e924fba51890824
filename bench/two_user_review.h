#pragma once

// The setting of the review-screen benchmarks: users A and B signed in in applications of their
// own, the Git host faked on loopback with one commit, A's view model, and a review by A in
// review with B as reviewer.
#include "core/services/parse_service.h"
#include "support/review_participants.h"
#include "support/task_wait.h"

#include <QTemporaryDir>
#include <cstdio>
#include <memory>

// In the unnamed namespace, as the participants it holds are.
namespace {

struct TwoUserReview {
    // False, with the reason on stderr, when any step failed; remove() then cleans up.
    bool open(const QString &tag, const QString &title)
    {
        appA = rows.signedInUser(tag + QStringLiteral("-a"), userA);
        appB = rows.signedInUser(tag + QStringLiteral("-b"), userB);
        if (!appA || !appB || !stagedDir.isValid()) {
            std::fprintf(stderr, "could not sign in the two users\n");
            return false;
        }
        host.route(RepoPath + "/commits/c1",
                   FakeResponse::json(json(commitJson(QStringLiteral("c1"), QStringLiteral("2024-01-01T00:00:00Z"),
                                                      {fileJson(QStringLiteral("a.c"))}))));
        Participant::repoTag = records::uniqueTag(tag);
        ada = std::make_unique<Participant>(*appA, userA, git, githubAccount(), stagedDir.path());
        ParseService &parseA = appA->service();
        const ParseRepositoryPtr repository =
            testsupport::waitForTask(parseA.createRepository(ParseService::sanitizeUrl(ada->model->repository().url)));
        const ParseService::ChosenUsers chosen{{records::userPointer(userB.id), ReviewUserRole::reviewer}};
        if (repository)
            review = testsupport::waitForTask(
                parseA.createReview({}, {QStringLiteral("c1")}, repository, chosen, title, std::nullopt));
        if (!review
            || !update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}})) {
            std::fprintf(stderr, "could not create the review: %s\n", qPrintable(BackendAdmin::lastError()));
            return false;
        }
        return true;
    }

    void remove(std::chrono::milliseconds deleteTimeout)
    {
        if (review)
            testsupport::waitForTask(appA->service().deleteReview(review), deleteTimeout);
        if (ada)
            ada->model->dispose();
        rows.removeAll();
    }

    records::SuiteRows rows;
    records::TestUser userA;
    records::TestUser userB;
    records::TestApp *appA = nullptr;
    records::TestApp *appB = nullptr;
    QTemporaryDir stagedDir;
    FakeHttpServer host;
    GitApiService git{host.url()};
    std::unique_ptr<Participant> ada;
    ParseReviewPtr review;
};

} // namespace
