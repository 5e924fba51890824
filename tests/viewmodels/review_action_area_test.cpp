// What the selected review's header offers, for every role, review state, reviewer status and
// whether the review may be deleted.
#include "core/viewmodels/review_action_area.h"

#include <QTest>

using Role = std::optional<ReviewUserRole>;
using Status = std::optional<ReviewerStatus>;
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(ReviewActionArea::Command)

namespace {

using Command = ReviewActionArea::Command;

constexpr ReviewUserRole author = ReviewUserRole::author;
constexpr ReviewUserRole owner = ReviewUserRole::owner;
constexpr ReviewUserRole reviewer = ReviewUserRole::reviewer;
constexpr ReviewUserRole observer = ReviewUserRole::observer;

} // namespace

class TestReviewActionArea : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void actionArea_data()
    {
        QTest::addColumn<ReviewState>("state");
        QTest::addColumn<Role>("role");
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("deletable");
        // "" for no button; the badge's text, "" for none.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("deleteIcon");

        using S = ReviewState;
        using R = ReviewerStatus;
        const QString none;
        const QString del = QStringLiteral("Delete Review");
        const QString abandon = QStringLiteral("Abandon Review");
        const QString approve = QStringLiteral("Approve Review");
        const QString rework = QStringLiteral("Request Rework");
        const QString changes = QStringLiteral("Request Changes");

        // Author and owner.
        QTest::newRow("author, draft, own") << S::draft << Role(author) << Status() << true << "Start Review"
                                            << QStringList{abandon, del} << none << false;
        QTest::newRow("owner, draft, not own")
            << S::draft << Role(owner) << Status() << false << "Start Review" << QStringList{abandon} << none << false;
        QTest::newRow("author, reviewing")
            << S::reviewing << Role(author) << Status() << false << approve << QStringList{abandon} << none << false;
        QTest::newRow("owner, reviewing") << S::reviewing << Role(owner) << Status() << false << approve
                                          << QStringList{rework, abandon} << none << false;
        QTest::newRow("owner, reviewing, tutorial") << S::reviewing << Role(owner) << Status() << true << approve
                                                    << QStringList{rework, abandon, del} << none << false;
        QTest::newRow("author, reworking") << S::reworking << Role(author) << Status() << true << "Submit Rework"
                                           << QStringList{approve, abandon, del} << none << false;
        QTest::newRow("owner, reworking")
            << S::reworking << Role(owner) << Status() << false << approve << QStringList{abandon} << none << false;
        QTest::newRow("author, approved, own")
            << S::approved << Role(author) << Status() << true << none << QStringList() << "Approved" << true;
        QTest::newRow("owner, abandoned")
            << S::abandoned << Role(owner) << Status() << false << none << QStringList() << "Abandoned" << false;

        // Reviewer.
        QTest::newRow("reviewer pending, reviewing") << S::reviewing << Role(reviewer) << Status(R::pending) << false
                                                     << "Start Reviewing" << QStringList() << none << false;
        QTest::newRow("reviewer pending, reviewing, tutorial")
            << S::reviewing << Role(reviewer) << Status(R::pending) << true << "Start Reviewing" << QStringList{del}
            << none << false;
        QTest::newRow("reviewer in progress") << S::reviewing << Role(reviewer) << Status(R::inProgress) << false
                                              << "Approve" << QStringList{changes} << none << false;
        QTest::newRow("reviewer in progress, own") << S::reviewing << Role(reviewer) << Status(R::inProgress) << true
                                                   << "Approve" << QStringList{changes, del} << none << false;
        QTest::newRow("reviewer approved") << S::reviewing << Role(reviewer) << Status(R::approved) << false << none
                                           << QStringList() << "Approved" << false;
        QTest::newRow("reviewer changes requested, own")
            << S::reviewing << Role(reviewer) << Status(R::changesRequested) << true << none << QStringList()
            << "Changes Requested" << true;
        // The review's state, as its row in the list shows it.
        QTest::newRow("reviewer of a draft")
            << S::draft << Role(reviewer) << Status(R::pending) << false << none << QStringList() << "Draft" << false;
        QTest::newRow("pending reviewer in rework") << S::reworking << Role(reviewer) << Status(R::pending) << false
                                                    << none << QStringList() << "Reworking" << false;
        QTest::newRow("reviewer, approved review") << S::approved << Role(reviewer) << Status(R::approved) << false
                                                   << none << QStringList() << "Approved" << false;
        QTest::newRow("reviewer, abandoned review, tutorial") << S::abandoned << Role(reviewer) << Status(R::inProgress)
                                                              << true << none << QStringList() << "Abandoned" << true;

        // Observer and a user with no part.
        QTest::newRow("observer, reworking") << S::reworking << Role(observer) << Status(R::observing) << false << none
                                             << QStringList() << "Reworking" << false;
        QTest::newRow("observer, draft, own")
            << S::draft << Role(observer) << Status(R::observing) << true << none << QStringList() << "Draft" << true;
        QTest::newRow("no part, tutorial")
            << S::reviewing << Role() << Status() << true << none << QStringList() << "Reviewing" << true;
    }

    void actionArea()
    {
        QFETCH(ReviewState, state);
        QFETCH(Role, role);
        QFETCH(Status, status);
        QFETCH(bool, deletable);
        QFETCH(QString, button);
        QFETCH(QStringList, menu);
        QFETCH(QString, badge);
        QFETCH(bool, deleteIcon);
        const ReviewActionArea area = ReviewActionArea::compute(state, role, status, deletable);
        QCOMPARE(area.button ? area.button->label : QString(), button);
        QCOMPARE(area.menuLabels(), menu);
        QCOMPARE(area.badge ? area.badge->text : QString(), badge);
        QCOMPARE(area.deleteIcon, deleteIcon);
        // A badge stands alone; a menu needs its button.
        QVERIFY(!(area.button && area.badge));
        QVERIFY(area.button || area.menu.isEmpty());
    }

    // What each control runs: the reviewer's "Approve" goes through the rating, the owner's
    // approval does not, and the confirmations sit behind abandon and delete.
    void commands_data()
    {
        QTest::addColumn<ReviewState>("state");
        QTest::addColumn<Role>("role");
        QTest::addColumn<Status>("status");
        QTest::addColumn<Command>("button");
        QTest::addColumn<QList<Command>>("menu");
        QTest::newRow("author, draft") << ReviewState::draft << Role(author) << Status() << Command::startReview
                                       << QList<Command>{Command::abandonReview, Command::deleteReview};
        QTest::newRow("owner, reviewing")
            << ReviewState::reviewing << Role(owner) << Status() << Command::approveReview
            << QList<Command>{Command::requestRework, Command::abandonReview, Command::deleteReview};
        QTest::newRow("author, reworking")
            << ReviewState::reworking << Role(author) << Status() << Command::submitRework
            << QList<Command>{Command::approveReview, Command::abandonReview, Command::deleteReview};
        QTest::newRow("reviewer, pending")
            << ReviewState::reviewing << Role(reviewer) << Status(ReviewerStatus::pending) << Command::startReviewing
            << QList<Command>{Command::deleteReview};
        QTest::newRow("reviewer, in progress")
            << ReviewState::reviewing << Role(reviewer) << Status(ReviewerStatus::inProgress)
            << Command::approveAsReviewer << QList<Command>{Command::requestChanges, Command::deleteReview};
    }

    void commands()
    {
        QFETCH(ReviewState, state);
        QFETCH(Role, role);
        QFETCH(Status, status);
        QFETCH(Command, button);
        QFETCH(QList<Command>, menu);
        const ReviewActionArea area = ReviewActionArea::compute(state, role, status, true);
        QVERIFY(area.button);
        QCOMPARE(area.button->command, button);
        QList<Command> commands;
        for (const auto &entry : area.menu)
            commands.append(entry.command);
        QCOMPARE(commands, menu);
        for (const auto &entry : area.menu) {
            const bool destructive = entry.command == Command::deleteReview || entry.command == Command::abandonReview;
            QCOMPARE(entry.color == ReviewActionArea::IconColor::red, destructive);
        }
    }
};

QTEST_GUILESS_MAIN(TestReviewActionArea)
#include "review_action_area_test.moc"
