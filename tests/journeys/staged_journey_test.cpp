// A local clone's staged changes reviewed by an agent, as a user meets it: the application
// started as main.cpp starts it, against the local backend, driven only through what is on
// screen, over a real clone made with git.
#include "journey_app.h"
#include "journey_github.h"
#include "journey_steps.h"

#include "core/viewmodels/commit_view_model.h"
#include "support/session_bus.h"
#include "support/temp_git_repo.h"
#include "support/test_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDate>
#include <QTest>

namespace {

const QString ChangedFile = QStringLiteral("src/greeting.cpp");
const QString NewFile = QStringLiteral("src/names.cpp");

} // namespace

class StagedJourneyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        KORVALEN_REQUIRE_BACKEND();
        // The application's git, like the clone's, reads no configuration of this machine's user.
        TempGitRepo::isolateProcessEnvironment();
    }

    // Ada tells the application where her clone is, has an agent review what she staged, and
    // is refused a second review of the same staged changes.
    void reviewsTheStagedChangesOfALocalClone()
    {
        using namespace journeySteps;
        JourneyGithub github;

        // Her clone of the repository, with a changed file and a new one staged.
        TempGitRepo clone;
        QVERIFY2(clone.isValid(), qPrintable(clone.error()));
        QVERIFY2(clone.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                            QStringLiteral("https://github.com/") + JourneyGithub::fullName()})
                     && clone.commitFiles({{ChangedFile, "std::string greeting()\n{\n    return \"Hello\";\n}\n"}})
                     && clone.write(ChangedFile,
                                    "std::string greeting(const std::string &name)\n{\n"
                                    "    return \"Hello, \" + name;\n}\n")
                     && clone.write(NewFile, "const char *names[] = {\"Ada\", \"Bob\"};\n")
                     && clone.git({QStringLiteral("add"), ChangedFile, NewFile}),
                 qPrintable(clone.error()));

        JourneyApp ada(github.settings());
        ada.start();
        QVERIFY(signUp(ada, QStringLiteral("Ada"), uniqueEmail(QStringLiteral("ada")), Password));
        QVERIFY(connectGithub(ada, QStringLiteral("ada-gh")));
        QVERIFY(openRepository(ada, JourneyGithub::name));
        QVERIFY(setLocalPath(ada, clone.path()));

        const QDate started = QDate::currentDate();
        QVERIFY(reviewStagedChanges(ada, Agent));

        // The Reviews pane opens on the new review, started, once the agent has run.
        QStringList rows;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         rows = reviewRows(ada);
                         return !rows.isEmpty();
                     },
                     180000),
                 "the staged review never showed in the Reviews pane");
        QCOMPARE(rows.size(), 1);
        const QString title = rows.first().section(QStringLiteral(" | "), 0, 0);
        QVERIFY2(title == CommitViewModel::stagedReviewTitle(started)
                     || title == CommitViewModel::stagedReviewTitle(QDate::currentDate()),
                 qPrintable(rows.first()));
        QCOMPARE(reviewBadges(ada, title), QStringList{QStringLiteral("Reviewing")});

        // The agent's finding sits on the first staged file's first line; the staged files are
        // the review's one column.
        QVERIFY(showReviewTab(ada, QStringLiteral("Comments & Defects")));
        QVERIFY(journey::waitForText(ada, QStringLiteral("Fake review note on %1.").arg(ChangedFile), 30000));
        QVERIFY2(journey::visibleTexts(ada).contains(ChangedFile + QStringLiteral(":1")),
                 qPrintable(journey::visibleTexts(ada).join(QStringLiteral(" | "))));
        QVERIFY(showReviewTab(ada, QStringLiteral("Files & Commits")));
        QVERIFY(readsSoon([&] { return reviewMatrix(ada); }, QStringLiteral("Staged | ") + ChangedFile + u' ' + NewFile,
                          "the review's matrix"));
        // The staged diff came along with the files: she comments on its new line.
        const QString comment = QStringLiteral("Should an empty name still greet?");
        QVERIFY(commentOnDiffLine(ada, QString(), ChangedFile, QStringLiteral("\"Hello, \" + name"), comment));
        QVERIFY(showReviewTab(ada, QStringLiteral("Comments & Defects")));
        QVERIFY(journey::waitForText(ada, comment));
        QVERIFY(showReviewTab(ada, QStringLiteral("Reviewers & Agents")));
        QVERIFY(readsSoon([&] { return participant(ada, Agent); }, QStringLiteral("Completed, 4.0 stars"),
                          "the agent's card"));

        // Back in the Commits pane the staged files offer the review she made, and open it.
        QVERIFY(showPane(ada, QStringLiteral("Commits")));
        QVERIFY(journey::clickText(ada, QStringLiteral("View Review")));
        QVERIFY(
            readsSoon([&] { return reviewRows(ada).join(QStringLiteral(" / ")); }, rows.first(), "the Reviews pane"));

        // Later she opens the repository again and asks for the same review.
        QVERIFY(showPane(ada, QStringLiteral("Settings")));
        QVERIFY(journey::clickText(ada, QStringLiteral("Close Repository")));
        QVERIFY(openRepository(ada, JourneyGithub::name));
        QVERIFY(reviewStagedChanges(ada, Agent));
        const std::optional<QString> refusal = dismissAlert(ada, CommitViewModel::reviewErrorTitle);
        QCOMPARE(refusal.value_or(QString()),
                 QStringLiteral("Exception: A review of these staged changes already exists: \"%1\"").arg(title));

        // The staged files offer the review again, and her list still holds the one review.
        QVERIFY(readsSoon(
            [&] {
                auto *button = ada.find<QAbstractButton>(QStringLiteral("stagedReviewButton"));
                return button && button->isEnabled() ? button->text() : QString();
            },
            QStringLiteral("Review Staged Changes"), "the staged files' button"));
        QVERIFY(showPane(ada, QStringLiteral("Reviews")));
        QVERIFY(refreshReviews(ada));
        QVERIFY(
            readsSoon([&] { return reviewRows(ada).join(QStringLiteral(" / ")); }, rows.first(), "the Reviews pane"));
    }
};

int main(int argc, char *argv[])
{
    ensurePrivateSessionBus(argc, argv);
    QApplication application(argc, argv);
    StagedJourneyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "staged_journey_test.moc"
