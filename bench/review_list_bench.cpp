// The Reviews list of a repository in which the signed-in user takes part in 1,000 reviews,
// against the local backend: the rows are made with the master key, then the list is read as
// the application reads it. Prints the time of each read and whether the list was whole.
#include "support/backend_admin.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Rows made in each of the two classes, and the list size every read must return.
constexpr int kReviews = 1000;
constexpr int kReads = 5;
// The goal applies to the larger of the first read and the median.
constexpr double kGoalMs = 1000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Setup failures exit with 2; a list that was not whole exits with 1.
    if (!TestBackend::get().isValid()) {
        std::fprintf(stderr, "no backend settings: run scripts/backend start and set KORVALEN_BACKEND_ENV\n");
        return 2;
    }
    records::SuiteRows suite;
    records::TestUser user;
    records::TestApp *session = suite.signedInUser(QStringLiteral("list-bench"), user);
    if (!session) {
        std::fprintf(stderr, "could not sign in\n");
        return 2;
    }
    ParseService &parse = session->service();
    const QString url = QStringLiteral("https://github.com/octo/") + records::uniqueTag(QStringLiteral("list-bench"));
    const ParseRepositoryPtr repository = testsupport::waitForTask(parse.createRepository(url));
    if (!repository) {
        std::fprintf(stderr, "could not add the repository\n");
        suite.removeAll();
        return 2;
    }
    const QJsonObject me = records::pointerJson(QStringLiteral("_User"), user.id);
    const QJsonObject repo = records::pointerJson(ParseRepository::ClassName, repository->objectId());
    QList<QJsonObject> reviewRows;
    // Each review row points to the signed-in user and the repository, titled Review 0 to Review
    // 999, all drafts.
    for (int i = 0; i < kReviews; ++i)
        reviewRows.append(
            {{"user", me}, {"repo", repo}, {"title", QStringLiteral("Review %1").arg(i)}, {"state", "draft"}});
    const QStringList ids = BackendAdmin::createRows(ParseReview::ClassName, reviewRows);
    QList<QJsonObject> participantRows;
    // One owner participant row per created review, so the user takes part in every one.
    for (const QString &id : ids)
        participantRows.append({{"user", me},
                                {"review", records::pointerJson(ParseReview::ClassName, id)},
                                {"repo", repo},
                                {"role", "owner"},
                                {"status", "pending"}});
    // The && short-circuits, so participant rows are made only when all review ids came back.
    const bool made = ids.size() == kReviews
        && BackendAdmin::createRows(ParseReviewUser::ClassName, participantRows).size() == kReviews;

    std::vector<double> reads;
    bool complete = made;
    // Reads run only when every row was made.
    for (int i = 0; made && i < kReads; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QList<ParseReviewPtr> listed = testsupport::waitForTask(parse.getReviewsForRepository(repository));
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        // seen catches duplicates; listed.size() alone would not show them.
        QSet<QString> seen;
        for (const auto &review : listed)
            seen.insert(review->objectId());
        // Sorted descending by createdAt, with equal timestamps allowed next to each other.
        const bool newestFirst = std::is_sorted(
            listed.begin(), listed.end(), [](const auto &a, const auto &b) { return a->createdAt() > b->createdAt(); });
        // A single bad read leaves complete false for good.
        complete = complete && listed.size() == kReviews && seen.size() == kReviews && newestFirst;
    }

    // Cleanup runs before any error is reported, including when making rows failed.
    BackendAdmin::deleteRows(ParseReview::ClassName, QJsonObject{{"repo", repo}});
    suite.removeAll();
    if (!made) {
        std::fprintf(stderr, "could not make the reviews: %s\n", qPrintable(BackendAdmin::lastError()));
        return 2;
    }
    std::vector<double> sorted = reads;
    std::sort(sorted.begin(), sorted.end());
    // With 5 reads the median is sorted[2], the third fastest. reads is never empty here, because
    // a run without rows has already returned.
    const double median = sorted[sorted.size() / 2];
    std::printf("Reviews list of a repository with %d reviews (local backend, %d reads)\n", kReviews, kReads);
    std::printf("  first read                           %7.1f ms\n", reads.front());
    std::printf("  median read                          %7.1f ms   (slowest %.1f)%s\n", median, sorted.back(),
                complete ? "" : ", INCOMPLETE");
    // The first read counts in full, so a slow cold read fails the goal even when the median is
    // fast; the slowest read does not count.
    const double worst = std::max(reads.front(), median);
    std::printf("goal, Reviews list of 1,000 reviews <= 1 s and complete: %s (%.1f ms)\n",
                complete && worst <= kGoalMs ? "met" : "NOT met", worst);
    // The exit code reflects only completeness, not the time goal.
    return complete ? 0 : 1;
}
