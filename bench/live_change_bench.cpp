// How soon a comment that another participant saves shows on the review screen. User A has the
// review's comments open on the real screen (offscreen, over A's own backend session, with the
// Git host faked on loopback) and follows the end of the list; user B, signed in in a session
// of its own, saves 100 comments one after another through the backend client, each once the
// last has shown. Each is timed from just before B's save is sent, and from B's save having
// returned, to A's window having painted the new card. Prints one JSON line; bench/run
// formats it. KORVALEN_BENCH_TRACE=1 prints each change to standard error.
#include "core/services/parse_service.h"
#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/review/annotation_card.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/views/review/review_view.h"
#include "support/event_loop_stall_monitor.h"
#include "support/task_wait.h"
#include "support/test_backend.h"
#include "viewmodels/review_participants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <vector>

namespace {

constexpr int kChanges = 100;
constexpr auto kChangeTimeout = std::chrono::seconds(10);
constexpr int kCommentsTab = 1;

// The times of one change, in ns of the bench's clock; -1 until they happen.
struct Change {
    qint64 sent = -1;
    qint64 saved = -1;
    // A's screen built the card (the view model's changed() has been rendered).
    qint64 built = -1;
    qint64 painted = -1;
    bool saveFailed = false;
};

// Calls back once the frame in which the watched widget first paints has been painted: the
// queued call runs after the window's whole repaint.
class PaintStamp : public QObject {
public:
    std::function<void()> painted;

    // A card that was built again in its place is watched instead.
    void watch(QWidget *widget)
    {
        if (m_widget == widget)
            return;
        if (m_widget)
            m_widget->removeEventFilter(this);
        m_widget = widget;
        m_widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_widget) {
            m_widget->removeEventFilter(this);
            m_widget.clear();
            QMetaObject::invokeMethod(this, [this] { painted(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
};

// B's save, as the comment box's post makes it.
QCoro::Task<> save(ParseService &parse, ParseReviewPtr review, QString body, const QElapsedTimer &clock,
                   Change *change, std::function<void()> done)
{
    try {
        const ParseReviewAnnotationPtr row = co_await parse.createReviewAnnotation(
            body, review, AnnotationType::comment, ParseService::AnnotationPlace{});
        change->saveFailed = !row;
    } catch (...) {
        change->saveFailed = true;
    }
    change->saved = clock.nsecsElapsed();
    done();
}

QJsonArray millis(const std::vector<Change> &changes, qint64 Change::*from, qint64 Change::*to)
{
    QJsonArray values;
    for (const Change &change : changes) {
        if (change.*from >= 0 && change.*to >= 0)
            values.append(double(change.*to - change.*from) / 1e6);
    }
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!TestBackend::get().isValid()) {
        std::fprintf(stderr, "no backend settings: run scripts/backend start and set KORVALEN_BACKEND_ENV\n");
        return 2;
    }
    const bool trace = qEnvironmentVariableIsSet("KORVALEN_BENCH_TRACE");
    MacosTheme::instance().install();
    MacosTheme::instance().setBrightnessOverride(Brightness::light);

    // Declared first so that a save still under way at the end writes into live memory.
    std::vector<Change> changes(kChanges);
    records::SuiteRows rows;
    records::TestUser userA;
    records::TestUser userB;
    records::TestApp *appA = rows.signedInUser(QStringLiteral("live-a"), userA);
    records::TestApp *appB = rows.signedInUser(QStringLiteral("live-b"), userB);
    QTemporaryDir stagedDir;
    if (!appA || !appB || !stagedDir.isValid()) {
        std::fprintf(stderr, "could not sign in the two users\n");
        rows.removeAll();
        return 2;
    }

    FakeHttpServer host;
    GitApiService git(host.url());
    host.route(RepoPath + "/commits/c1",
               FakeResponse::json(json(commitJson(QStringLiteral("c1"), QStringLiteral("2024-01-01T00:00:00Z"),
                                                  {fileJson(QStringLiteral("a.c"))}))));
    Participant::repoTag = records::uniqueTag(QStringLiteral("live"));
    Participant ada(*appA, userA, git, githubAccount(), stagedDir.path());

    ParseService &parseA = appA->service();
    const ParseRepositoryPtr repository =
        testsupport::waitForTask(parseA.createRepository(ParseService::sanitizeUrl(ada.model->repository().url)));
    const ParseService::ChosenUsers chosen{{records::userPointer(userB.id), ReviewUserRole::reviewer}};
    const ParseReviewPtr review = repository ? testsupport::waitForTask(parseA.createReview(
                                                   {}, {QStringLiteral("c1")}, repository, chosen,
                                                   QStringLiteral("Live changes"), std::nullopt))
                                             : ParseReviewPtr();
    if (!review || !update(QStringLiteral("Review"), review->objectId(), {{"state"_L1, QStringLiteral("reviewing")}})) {
        std::fprintf(stderr, "could not create the review\n");
        rows.removeAll();
        return 2;
    }

    // A's screen on the comments tab, with its live subscriptions confirmed.
    const std::unique_ptr<ReviewDialogs> dialogs = makeReviewDialogs();
    int status = 0;
    {
        QSignalSpy live(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
        ReviewView view(*ada.model, *dialogs, parseA, review->objectId());
        view.resize(1200, 760);
        view.show();
        const bool ready = QTest::qWaitForWindowExposed(&view) && QTest::qWaitFor([&] {
            return view.detailPage() == view.reviewPage() && !ada.model->isLoadingReviews() && live.count() > 0;
        }, 20000);
        if (!ready) {
            std::fprintf(stderr, "A's review screen did not open\n");
            status = 2;
        } else {
            QTest::mouseClick(view.tabButton(kCommentsTab), Qt::LeftButton);
            ReviewCommentsTab *tab = view.commentsTab();
            // A reads along at the end of the list, so each new card comes into view.
            QScrollBar *scroll = tab->findChild<QScrollArea *>()->verticalScrollBar();
            QObject::connect(scroll, &QScrollBar::rangeChanged, scroll, [scroll](int, int max) { scroll->setValue(max); });
            QTest::qWait(50);

            QElapsedTimer clock;
            clock.start();
            EventLoopStallMonitor stalls;
            stalls.start();
            int completed = 0;
            bool timedOut = false;
            for (int i = 0; i < kChanges; ++i) {
                Change &change = changes[size_t(i)];
                const QString body = QStringLiteral("Live change %1 of %2").arg(i + 1).arg(kChanges);
                QEventLoop loop;
                PaintStamp stamp;
                auto finishWhenDone = [&] {
                    if (change.saveFailed || (change.painted >= 0 && change.saved >= 0))
                        loop.quit();
                };
                stamp.painted = [&] {
                    change.painted = clock.nsecsElapsed();
                    finishWhenDone();
                };
                // The view renders on changed() before this runs: its connection came first.
                const auto watching = QObject::connect(ada.model.get(), &BaseViewModel::changed, &stamp, [&] {
                    if (change.painted >= 0)
                        return;
                    for (AnnotationCard *card : tab->cards()) {
                        if (card->content().body == body) {
                            if (change.built < 0)
                                change.built = clock.nsecsElapsed();
                            stamp.watch(card);
                            return;
                        }
                    }
                });
                QTimer timeout;
                timeout.setSingleShot(true);
                QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
                    timedOut = true;
                    loop.quit();
                });
                timeout.start(kChangeTimeout);
                change.sent = clock.nsecsElapsed();
                startDetached(save(appB->service(), review, body, clock, &change, finishWhenDone),
                              QStringLiteral("live change"), Logger("korvalen.bench"));
                if (!change.saveFailed && (change.painted < 0 || change.saved < 0))
                    loop.exec();
                QObject::disconnect(watching);
                if (change.saveFailed) {
                    std::fprintf(stderr, "B's save of change %d failed\n", i + 1);
                    break;
                }
                if (timedOut) {
                    std::fprintf(stderr, "change %d did not show within %lld s (saved: %s)\n", i + 1,
                                 qlonglong(std::chrono::seconds(kChangeTimeout).count()),
                                 change.saved < 0 ? "not yet" : change.saveFailed ? "failed" : "yes");
                    break;
                }
                ++completed;
                if (trace)
                    std::fprintf(stderr, "change %3d: saved %.1f ms, built %.1f ms, painted %.1f ms after the send\n",
                                 i + 1, (change.saved - change.sent) / 1e6, (change.built - change.sent) / 1e6,
                                 (change.painted - change.sent) / 1e6);
            }
            stalls.stop();

            int failedSaves = 0;
            for (const Change &change : changes)
                failedSaves += change.saveFailed ? 1 : 0;
            const QJsonObject line{
                {QStringLiteral("changes"), kChanges},
                {QStringLiteral("completed"), completed},
                {QStringLiteral("timed_out"), timedOut},
                {QStringLiteral("failed_saves"), failedSaves},
                {QStringLiteral("cards_shown"), qlonglong(tab->cards().size())},
                {QStringLiteral("from_send_ms"), millis(changes, &Change::sent, &Change::painted)},
                {QStringLiteral("from_saved_ms"), millis(changes, &Change::saved, &Change::painted)},
                {QStringLiteral("save_ms"), millis(changes, &Change::sent, &Change::saved)},
                {QStringLiteral("built_ms"), millis(changes, &Change::sent, &Change::built)},
                {QStringLiteral("longest_stall_ms"), stalls.longestStallMs()},
                {QStringLiteral("stalls_over_50ms"), stalls.stallsOver(50)}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
            status = completed == kChanges && failedSaves == 0 ? 0 : 1;
        }
    }

    testsupport::waitForTask(parseA.deleteReview(review), std::chrono::minutes(2));
    ada.model->dispose();
    rows.removeAll();
    return status;
}
