// A busy review: user A has the real review screen open (offscreen, over A's own backend
// session, the Git host faked on loopback) on a review of 10,000 comments. Measured: the
// Comments tab shown (from the click to its first paint), the longest stretch of A's UI thread
// for one live edit of a comment in the middle of the list, and 1,000 live edits saved in
// batches until every one shows on A's cards (how long, and the longest event-loop stall),
// with the rise of A's peak resident memory from before the review opened. Prints one JSON
// line; bench/run formats it.
#include "core/services/parse_service.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/review_dialogs.h"
#include "mac/ui/views/review/annotation_card.h"
#include "mac/ui/views/review/review_comments_tab.h"
#include "mac/ui/views/review/review_view.h"
#include "support/backend_admin.h"
#include "support/event_loop_stall_monitor.h"
#include "support/peak_memory.h"
#include "support/review_participants.h"
#include "support/task_wait.h"
#include "support/test_backend.h"
#include "two_user_review.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdio>

namespace {

constexpr int kComments = 10000;
constexpr int kEdits = 1000;
constexpr int kCommentsTab = 1;

// Quits its loop once the watched widget has painted and the repaint it was part of is done.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget *watched) : m_watched(watched) { watched->installEventFilter(this); }
    bool wait(int timeoutMs)
    {
        QTimer::singleShot(timeoutMs, &m_loop, &QEventLoop::quit);
        if (!m_painted)
            m_loop.exec();
        return m_painted;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_watched && event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            m_watched->removeEventFilter(this);
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget *m_watched;
    QEventLoop m_loop;
    bool m_painted = false;
};

// Saves the bodies through /batch, 50 rows a request, as another participant's edits come.
bool saveBodies(const QString &className, const QList<QPair<QString, QString>> &bodies)
{
    const QString path = QUrl(TestBackend::get().serverUrl).path() + QStringLiteral("/classes/") + className;
    for (qsizetype start = 0; start < bodies.size(); start += 50) {
        QJsonArray requests;
        for (qsizetype i = start; i < qMin(bodies.size(), start + 50); ++i)
            requests.append(QJsonObject{{"method"_L1, QStringLiteral("PUT")},
                                        {"path"_L1, path + QLatin1Char('/') + bodies.at(i).first},
                                        {"body"_L1, QJsonObject{{"body"_L1, bodies.at(i).second}}}});
        if (!BackendAdmin::request("POST", QStringLiteral("batch"), QJsonObject{{"requests"_L1, requests}}).ok())
            return false;
    }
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
    MacosTheme::instance().install();
    MacosTheme::instance().setBrightnessOverride(Brightness::light);

    TwoUserReview setting;
    if (!setting.open(QStringLiteral("busy"), QStringLiteral("Busy review"))) {
        setting.remove(std::chrono::minutes(5));
        return 2;
    }
    Participant &ada = *setting.ada;
    ParseService &parseA = setting.appA->service();
    const ParseReviewPtr review = setting.review;
    QList<QJsonObject> comments;
    for (int i = 0; i < kComments; ++i)
        comments.append({{"review"_L1, records::pointerJson(ParseReview::ClassName, review->objectId())},
                         {"user"_L1, records::pointerJson(QStringLiteral("_User"), setting.userB.id)},
                         {"body"_L1, QStringLiteral("Comment %1 of the busy review").arg(i)}});
    if (BackendAdmin::createRows(ParseReviewAnnotation::ClassName, comments).size() != kComments) {
        std::fprintf(stderr, "could not create the comments: %s\n", qPrintable(BackendAdmin::lastError()));
        setting.remove(std::chrono::minutes(5));
        return 2;
    }

    const std::unique_ptr<ReviewDialogs> dialogs = makeReviewDialogs();
    int status = 1;
    {
        const PeakMemory peak;
        QSignalSpy live(ada.model.get(), &ReviewViewModel::liveSubscriptionsReady);
        ReviewView view(*ada.model, *dialogs, parseA, review->objectId());
        view.resize(1200, 760);
        view.show();
        ReviewCommentsTab *tab = view.commentsTab();
        const AnnotationListModel *rowsA = ada.model->annotationRows();
        const bool ready =
            QTest::qWaitForWindowExposed(&view)
            && QTest::qWaitFor(
                [&] {
                    return view.detailPage() == view.reviewPage() && live.count() > 0 && rowsA->rowCount() == kComments;
                },
                300000);
        if (!ready) {
            std::fprintf(stderr, "A's review screen did not show the %d comments\n", kComments);
        } else {
            QTest::qWait(50);
            QElapsedTimer clock;
            clock.start();
            // The list opens at its top.
            FirstPaint shown(tab->list()->viewport());
            QTest::mouseClick(view.tabButton(kCommentsTab), Qt::LeftButton);
            const bool painted = shown.wait(60000);
            const double tabShownMs = painted ? double(clock.nsecsElapsed()) / 1e6 : -1;
            QTest::qWait(50);

            // The cards in view show the rows at their places, with these bodies where given.
            const auto cardsShow = [&](const QHash<QString, QString> &bodies) {
                for (AnnotationCard *card : tab->cards()) {
                    const int row = tab->list()->rowOf(card);
                    const ParseReviewAnnotation &annotation = *rowsA->annotationAt(row);
                    if (card->content().id != annotation.objectId()
                        || card->content().body != bodies.value(annotation.objectId(), annotation.body()))
                        return false;
                }
                return true;
            };
            // A reads in the middle of the list; the edit is of a card in view.
            tab->list()->scrollToRow(kComments / 2);
            QTest::qWait(50);
            EventLoopStallMonitor stalls;
            stalls.start();
            const QString middle = rowsA->annotationAt(kComments / 2)->objectId();
            const QString edited = QStringLiteral("One edit in the middle");
            const bool oneSaved = saveBodies(ParseReviewAnnotation::ClassName, {{middle, edited}});
            const bool oneShown = oneSaved && QTest::qWaitFor([&] { return cardsShow({{middle, edited}}); }, 30000);
            stalls.stop();
            const double oneEditMs = stalls.longestStallMs();

            QList<QPair<QString, QString>> bodies;
            QHash<QString, QString> wanted;
            for (int i = 0; i < kEdits; ++i) {
                const QString id = rowsA->annotationAt(i * (kComments / kEdits))->objectId();
                bodies.append({id, QStringLiteral("Edit %1 of the burst").arg(i)});
                wanted.insert(id, bodies.last().second);
            }
            const auto allShown = [&] {
                for (int i = 0; i < rowsA->rowCount(); ++i) {
                    const ParseReviewAnnotation &row = *rowsA->annotationAt(i);
                    if (row.body() != wanted.value(row.objectId(), row.body()))
                        return false;
                }
                return cardsShow(wanted);
            };
            stalls.start();
            clock.restart();
            const bool burstSaved = saveBodies(ParseReviewAnnotation::ClassName, bodies);
            const bool burstShown = burstSaved && QTest::qWaitFor(allShown, 120000);
            const double burstMs = double(clock.nsecsElapsed()) / 1e6;
            stalls.stop();

            const QJsonObject line{{QStringLiteral("comments"), kComments},
                                   {QStringLiteral("tab_shown_ms"), tabShownMs},
                                   {QStringLiteral("one_edit_shown"), oneShown},
                                   {QStringLiteral("one_edit_longest_ms"), oneEditMs},
                                   {QStringLiteral("edits"), kEdits},
                                   {QStringLiteral("edits_shown"), burstShown},
                                   {QStringLiteral("edits_ms"), burstMs},
                                   {QStringLiteral("edits_longest_stall_ms"), stalls.longestStallMs()},
                                   {QStringLiteral("peak_growth_mb"),
                                    peak.measured() ? double(peak.growthBytes()) / (1024.0 * 1024.0) : -1.0}};
            std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
            std::fflush(stdout);
            status = painted && oneShown && burstShown ? 0 : 1;
        }
    }

    // The comments were seeded past the client, so they go the same way: deleting 10,000 rows
    // one request each through the review's delete takes minutes on a loaded machine.
    if (setting.review)
        BackendAdmin::deleteRows(
            ParseReviewAnnotation::ClassName,
            {{"review"_L1, records::pointerJson(ParseReview::ClassName, setting.review->objectId())}});
    setting.remove(std::chrono::minutes(5));
    return status;
}
