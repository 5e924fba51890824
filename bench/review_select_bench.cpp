// Selecting a 100-commit x 2,000-file review in the review workspace: the local backend for
// the rows, the fake Git host (answering in GitHub's shapes after a fixed latency) for the
// commits. Prints the time until the matrix is ready, the host requests made and how many
// were under way at once, and the longest time the event loop was held; then the same
// selection while the LiveQuery server takes the connection and never answers.
#include "core/services/agent_service.h"
#include "core/services/app_lifecycle.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/desktop_notifier.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/viewmodels/review_view_model.h"
#include "support/backend_client_settings.h"
#include "support/black_hole_server.h"
#include "support/event_loop_stall_monitor.h"
#include "support/fake_http_server.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/test_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

// One hundred commits whose files, together with the shared ones, make kFiles distinct rows.
constexpr int kCommits = 100;
constexpr int kFiles = 2000;
// The fake host holds each reply this long, so 100 commits fetched one at a time would take 2,000
// ms.
constexpr int kHostLatencyMs = 20;
constexpr double kStallGoalMs = 16;

// Both overrides finish at once and do nothing, so no desktop notification is shown.
class QuietNotifier : public DesktopNotifier {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

// Each commit changes 20 files of its own and 5 files of the first commit's.
QByteArray commitReply(int index)
{
    QJsonArray files;
    // own is 2000 / 100 = 20: commit i owns files 20i to 20i+19, and the 100 commits cover files 0
    // to 1999 exactly.
    const int own = kFiles / kCommits;
    auto add = [&](int file) {
        // Old side: line one, old two, line three, line four (4 lines). New side adds new two and
        // added, making 5, which matches the additions 2, deletions 1, changes 3 below.
        const QString patch =
            QStringLiteral("@@ -1,4 +1,5 @@\n line one\n-old two\n+new two\n+added\n line three\n line four");
        // The module number is file / 100, so file 1234 becomes src/module12/file1234.cpp.
        files.append(QJsonObject{{"filename"_L1, QStringLiteral("src/module%1/file%2.cpp").arg(file / 100).arg(file)},
                                 {"status"_L1, QStringLiteral("modified")},
                                 {"additions"_L1, 2},
                                 {"deletions"_L1, 1},
                                 {"changes"_L1, 3},
                                 {"patch"_L1, patch}});
    };
    for (int f = 0; f < own; ++f)
        add(index * own + f);
    // Files 0 to 4 are commit 0's own files, so later commits touch them again without adding
    // rows.
    if (index > 0) {
        for (int f = 0; f < 5; ++f)
            add(f);
    }
    // The index as 40 zero-padded hex digits (26 gives 38 zeros and 1a). main builds the same
    // strings, so each route matches a review hash.
    const QString sha = QStringLiteral("%1").arg(index, 40, 16, QLatin1Char('0'));
    // Commit i is dated i hours after a fixed start, so the dates follow the commit order.
    const QString date = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(3600 * index).toString(Qt::ISODate);
    const QJsonObject commit{
        {"sha"_L1, sha},
        {"html_url"_L1, QStringLiteral("https://github.com/octo/app/commit/") + sha},
        {"commit"_L1,
         QJsonObject{{"message"_L1, QStringLiteral("Change %1").arg(index)},
                     {"author"_L1, QJsonObject{{"name"_L1, QStringLiteral("Ada")}, {"date"_L1, date}}}}},
        {"files"_L1, files}};
    return QJsonDocument(commit).toJson(QJsonDocument::Compact);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!TestBackend::get().isValid()) {
        std::fprintf(stderr, "no backend settings: run scripts/backend start and set KORVALEN_BACKEND_ENV\n");
        return 2;
    }
    records::SuiteRows rows;
    records::TestUser user;
    records::TestApp *session = rows.signedInUser(QStringLiteral("bench"), user);
    if (!session) {
        std::fprintf(stderr, "could not sign in\n");
        return 2;
    }
    ParseService &parse = session->service();

    FakeHttpServer host;
    // The Git service talks only to the fake host's URL.
    GitApiService git(host.url());
    QStringList hashes;
    for (int i = 0; i < kCommits; ++i) {
        const QString sha = QStringLiteral("%1").arg(i, 40, 16, QLatin1Char('0'));
        hashes.append(sha);
        FakeResponse reply = FakeResponse::json(commitReply(i));
        reply.delayMs = kHostLatencyMs;
        host.route("/repos/octo/app/commits/" + sha.toUtf8(), reply);
    }

    Repository repository;
    repository.platform = Platform::github;
    repository.name = QStringLiteral("app");
    repository.fullName = QStringLiteral("octo/app");
    repository.url = QStringLiteral("https://github.com/octo/") + records::uniqueTag(QStringLiteral("bench"));
    // The repository row is created from the sanitized URL, while the view model keeps the
    // unsanitized one.
    const QString url = ParseService::sanitizeUrl(repository.url);
    const ParseRepositoryPtr row = testsupport::waitForTask(parse.createRepository(url));
    const auto creation = std::chrono::minutes(5);
    // Creating a review of 100 commits can be slow, so its wait is allowed up to five minutes.
    const ParseReviewPtr review =
        testsupport::waitForTask(parse.createReview({}, hashes, row, {}, QStringLiteral("Benchmark review")), creation);
    if (!review) {
        std::fprintf(stderr, "could not create the review\n");
        rows.removeAll();
        return 2;
    }

    QuietNotifier notifier;
    AppLifecycle lifecycle;
    NotificationService notifications(parse, notifier, lifecycle);
    CloudVendorApiService vendor(parse, backendClientSettings());
    AgentService agents(parse, git, vendor);
    RecordingAnalyticsService analytics;
    Account account;
    account.platform = Platform::github;
    account.username = QStringLiteral("ada");
    account.token = QStringLiteral("token");
    // The same services are passed to the second model below, which swaps in only the parse
    // service.
    ReviewViewModel model(account, repository,
                          ReviewViewModel::Services{parse, git, agents, notifications, analytics, nullptr, nullptr});
    // Reviews are loaded first, as the workspace does before a selection.
    testsupport::waitForTask(model.loadReviews());
    // The application opens its first LiveQuery connection at start-up (the notifications),
    // which pays the socket layer's one-time set-up; so does this run, before measuring.
    testsupport::waitForTask(notifications.subscribe());

    // With KORVALEN_BENCH_TRACE set, each reported block is printed with the time it ended, and
    // each change with its column and row counts.
    const bool trace = qEnvironmentVariableIsSet("KORVALEN_BENCH_TRACE");
    QElapsedTimer clock;
    EventLoopStallMonitor stalls;
    if (trace)
        stalls.setObserver(8, [&](double ms) {
            std::fprintf(stderr, "block of %.1f ms ending at %.1f ms\n", ms, clock.nsecsElapsed() / 1e6);
        });

    // The clock starts with the stall monitor, so readyMs and the stalls cover the same span.
    clock.start();
    stalls.start();
    QObject::connect(&model, &ReviewViewModel::changed, [&] {
        if (trace)
            std::fprintf(stderr, "changed at %.1f ms: %lld columns, %lld rows, loading %d\n",
                         clock.nsecsElapsed() / 1e6, qlonglong(model.reviewCommits().size()),
                         qlonglong(model.matrixFiles().size()), int(model.isLoadingReview()));
    });
    testsupport::waitForTask(model.selectReview(review), std::chrono::minutes(5));
    const double readyMs = clock.nsecsElapsed() / 1e6;
    stalls.stop();

    // Complete means one column per commit and one matrix row per distinct file.
    const bool complete = model.reviewCommits().size() == kCommits && model.matrixFiles().size() == kFiles;
    std::printf("review selection: %d commits x %d files, host latency %d ms a request\n", kCommits, kFiles,
                kHostLatencyMs);
    std::printf("  matrix ready after                 %8.1f ms   (%lld columns, %lld rows%s)\n", readyMs,
                qlonglong(model.reviewCommits().size()), qlonglong(model.matrixFiles().size()),
                complete ? "" : ", INCOMPLETE");
    std::printf("  host requests                      %8lld       at most %d in flight at once\n",
                qlonglong(host.requests().size()), host.maxRequestsInFlight());
    std::printf("  longest event-loop block           %8.2f ms\n", stalls.longestStallMs());
    // Concurrent means more than one request was ever under way, and bounded means never more than
    // the model's own limit.
    const bool concurrent =
        host.maxRequestsInFlight() > 1 && host.maxRequestsInFlight() <= ReviewViewModel::kHostRequestsInFlight;
    std::printf("goal, host requests concurrent and bounded (<= %d): %s\n", ReviewViewModel::kHostRequestsInFlight,
                concurrent ? "met" : "NOT met");
    std::printf("goal, no event-loop block over %.0f ms: %s\n", kStallGoalMs,
                stalls.longestStallMs() <= kStallGoalMs ? "met" : "NOT met");

    // The same review with a live server that never confirms a subscription: the rows must
    // not wait for it.
    BlackHoleServer silent;
    // A copy of the backend settings in which only the LiveQuery URL changes, pointing over ws: at
    // the silent server.
    parse::ClientSettings silentSettings = backendClientSettings();
    silentSettings.liveQueryUrl = QUrl(silent.url().replace(QStringLiteral("http:"), QStringLiteral("ws:")));
    // A second session signed in as the same user, so the same review is listed.
    records::TestApp silentApp(silentSettings);
    double silentMs = -1;
    bool silentComplete = false;
    if (silentApp.signIn(user)) {
        ReviewViewModel silentModel(
            account, repository,
            ReviewViewModel::Services{silentApp.service(), git, agents, notifications, analytics, nullptr, nullptr});
        testsupport::waitForTask(silentModel.loadReviews());
        ParseReviewPtr listed;
        // The review object is taken from this model's own list, so it comes from the silent
        // session's service.
        for (const auto &entry : silentModel.reviews()) {
            if (entry->objectId() == review->objectId())
                listed = entry;
        }
        // If the review is not found, silentMs stays -1 and silentComplete stays false, and the
        // goal below reports NOT met.
        if (listed) {
            clock.restart();
            testsupport::waitForTask(silentModel.selectReview(listed), std::chrono::minutes(5));
            silentMs = clock.nsecsElapsed() / 1e6;
            // Only the columns are checked here; the goal is about rows shown without waiting for
            // the live server.
            silentComplete = silentModel.reviewCommits().size() == kCommits;
        }
        silentModel.dispose();
    }
    std::printf(
        "opening the review when the live server does not answer (it takes the connection, confirms nothing)\n");
    std::printf("  rows shown after                   %8.1f ms%s\n", silentMs, silentComplete ? "" : "   (INCOMPLETE)");
    std::printf(
        "goal, opening a review when the live server does not answer: rows shown as soon as read, no wait for it "
        "(<= 1.5x the time with a live server): %s (%.1f vs %.1f ms)\n",
        silentComplete && silentMs <= readyMs * 1.5 ? "met" : "NOT met", silentMs, readyMs);

    // The review is deleted through the service, then the model is disposed, then the suite's rows
    // are removed. The exit code depends only on the first selection.
    testsupport::waitForTask(parse.deleteReview(review), std::chrono::minutes(5));
    model.dispose();
    rows.removeAll();
    return complete ? 0 : 1;
}
