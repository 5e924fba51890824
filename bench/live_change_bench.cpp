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
#include "support/review_participants.h"
#include "support/task_wait.h"
#include "support/test_backend.h"
#include "two_user_review.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr int kChanges = 100;
constexpr auto kChangeTimeout = std::chrono::seconds(10);
constexpr int kCommentsTab = 1;

// The times of one change, in ns of the bench's clock; -1 until they happen.
struct Change {
    qint64 sent = -1;
    qint64 saved = -1;
    // A's screen built the card (the comments tab updated its cards).
    qint64 built = -1;
    qint64 painted = -1;
    bool saveFailed = false;
};

// One change on its way from B's save to A's painted card. The tab tells when its cards were
// updated (the view renders a burst of changes once per frame); the card's first paint
// is caught by an event filter, and a queued call after it runs once the window's whole
// repaint is done.
class ChangeWatch : public QObject {
public:
    enum class End { shown, saveFailed, timedOut };

    ChangeWatch(ReviewCommentsTab &tab, const QElapsedTimer &clock, Change &change, QString body)
        : m_tab(tab)
        , m_clock(clock)
        , m_change(change)
        , m_body(std::move(body))
    {
        connect(tab.list(), &AnnotationListView::cardsUpdated, this, &ChangeWatch::onChanged);
    }

    End run(ParseService &poster, ParseReviewPtr review)
    {
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &m_loop, [this] {
            m_end = End::timedOut;
            m_loop.quit();
        });
        timeout.start(kChangeTimeout);
        m_change.sent = m_clock.nsecsElapsed();
        startDetached(save(poster, std::move(review), m_body, QPointer<ChangeWatch>(this)),
                      QStringLiteral("live change"), benchLog());
        if (!m_end)
            m_loop.exec();
        return *m_end;
    }

    // B's save, as the comment box's post makes it. A save that returns after the watch gave
    // up writes nothing.
    static QCoro::Task<> save(ParseService &poster, ParseReviewPtr review, QString body, QPointer<ChangeWatch> watch)
    {
        bool saved = false;
        try {
            const ParseReviewAnnotationPtr row = co_await poster.createReviewAnnotation(
                body, review, AnnotationType::comment, ParseService::AnnotationPlace{});
            saved = row != nullptr;
        } catch (...) {
            saved = false;
        }
        if (watch)
            watch->onSaved(saved);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched == m_card) {
            m_card->removeEventFilter(this);
            m_card.clear();
            QMetaObject::invokeMethod(this, &ChangeWatch::onPainted, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static const Logger &benchLog()
    {
        static const Logger log("korvalen.bench");
        return log;
    }

    void onChanged()
    {
        if (m_change.painted >= 0)
            return;
        for (AnnotationCard *card : m_tab.cards()) {
            if (card->content().body != m_body)
                continue;
            if (m_change.built < 0)
                m_change.built = m_clock.nsecsElapsed();
            // A card built again in its place is watched instead.
            if (card != m_card) {
                if (m_card)
                    m_card->removeEventFilter(this);
                m_card = card;
                m_card->installEventFilter(this);
            }
            return;
        }
    }

    void onPainted()
    {
        m_change.painted = m_clock.nsecsElapsed();
        finishIfDone();
    }

    void onSaved(bool saved)
    {
        m_change.saved = m_clock.nsecsElapsed();
        m_change.saveFailed = !saved;
        if (!saved)
            m_end = End::saveFailed;
        finishIfDone();
    }

    void finishIfDone()
    {
        if (!m_end && m_change.painted >= 0 && m_change.saved >= 0)
            m_end = End::shown;
        if (m_end)
            m_loop.quit();
    }

    ReviewCommentsTab &m_tab;
    const QElapsedTimer &m_clock;
    Change &m_change;
    QString m_body;
    QPointer<AnnotationCard> m_card;
    QEventLoop m_loop;
    std::optional<End> m_end;
};

QJsonArray millis(const std::vector<Change> &changes, qint64 Change::*from, qint64 Change::*to)
{
    QJsonArray values;
    for (const Change &change : changes) {
        if (change.*from >= 0 && change.*to >= 0)
            values.append(double(change.*to - change.*from) / 1e6);
    }
    return values;
}

// A's screen on the comments tab once the review shows and its live subscriptions are
// confirmed; false when that did not happen in time.
bool openComments(ReviewView &view, QSignalSpy &live)
{
    view.resize(1200, 760);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    const bool ready = QTest::qWaitFor(
        [&] {
            return view.detailPage() == view.reviewPage() && !view.viewModel()->isLoadingReviews() && live.count() > 0;
        },
        20000);
    if (!ready)
        return false;
    QTest::mouseClick(view.tabButton(kCommentsTab), Qt::LeftButton);
    // A reads along at the end of the list, so each new card comes into view.
    view.commentsTab()->scrollToEnd();
    QTest::qWait(50);
    return true;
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

    std::vector<Change> changes(kChanges);
    TwoUserReview setting;
    if (!setting.open(QStringLiteral("live"), QStringLiteral("Live changes"))) {
        setting.remove(std::chrono::minutes(2));
        return 2;
    }
    Participant &ada = *setting.ada;
    ParseService &parseA = setting.appA->service();
    records::TestApp *appB = setting.appB;
    const ParseReviewPtr review = setting.review;

    const std::unique_ptr<ReviewDialogs> dialogs = makeReviewDialogs();
    int status = 0;
    {
        QSignalSpy live(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
        ReviewView view(*ada.model, *dialogs, parseA, review->objectId());
        if (!openComments(view, live)) {
            std::fprintf(stderr, "A's review screen did not open\n");
            status = 2;
        } else {
            QElapsedTimer clock;
            clock.start();
            EventLoopStallMonitor stalls;
            stalls.start();
            int completed = 0;
            bool timedOut = false;
            for (int i = 0; i < kChanges; ++i) {
                Change &change = changes[size_t(i)];
                ChangeWatch watch(*view.commentsTab(), clock, change,
                                  QStringLiteral("Live change %1 of %2").arg(i + 1).arg(kChanges));
                const ChangeWatch::End end = watch.run(appB->service(), review);
                if (end == ChangeWatch::End::saveFailed) {
                    std::fprintf(stderr, "B's save of change %d failed\n", i + 1);
                    break;
                }
                if (end == ChangeWatch::End::timedOut) {
                    timedOut = true;
                    std::fprintf(stderr, "change %d did not show within %lld s (saved: %s)\n", i + 1,
                                 qlonglong(std::chrono::seconds(kChangeTimeout).count()),
                                 change.saved < 0 ? "not yet" : "yes");
                    break;
                }
                ++completed;
                if (trace)
                    std::fprintf(stderr, "change %3d: saved %.1f ms, built %.1f ms, painted %.1f ms after the send\n",
                                 i + 1, (change.saved - change.sent) / 1e6, (change.built - change.sent) / 1e6,
                                 (change.painted - change.sent) / 1e6);
            }
            stalls.stop();

            const bool saveFailed =
                std::any_of(changes.cbegin(), changes.cend(), [](const Change &change) { return change.saveFailed; });
            const QJsonObject line{{QStringLiteral("changes"), kChanges},
                                   {QStringLiteral("completed"), completed},
                                   {QStringLiteral("timed_out"), timedOut},
                                   {QStringLiteral("save_failed"), saveFailed},
                                   {QStringLiteral("from_send_ms"), millis(changes, &Change::sent, &Change::painted)},
                                   {QStringLiteral("from_saved_ms"), millis(changes, &Change::saved, &Change::painted)},
                                   {QStringLiteral("save_ms"), millis(changes, &Change::sent, &Change::saved)},
                                   {QStringLiteral("built_ms"), millis(changes, &Change::sent, &Change::built)},
                                   {QStringLiteral("longest_stall_ms"), stalls.longestStallMs()},
                                   {QStringLiteral("stalls_over_50ms"), stalls.stallsOver(50)}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
            status = completed == kChanges ? 0 : 1;
        }
    }

    setting.remove(std::chrono::minutes(2));
    return status;
}
