// The workflow's tables without a server: every (from, to) pair of the three transition
// tables, the actions offered to owners, authors and reviewers, and the canonical form of
// repository URLs.
#include "core/models/review_workflow.h"
#include "core/services/parse_service.h"

#include <QSet>
#include <QTest>

namespace {

template <typename E>
QList<E> allValues()
{
    QList<E> values;
    for (size_t i = 0; i < EnumInfo<E>::names.size(); ++i)
        values.append(static_cast<E>(i));
    return values;
}

template <typename E>
QString names(const QList<E> &values)
{
    QStringList list;
    for (E value : values)
        list.append(enumName(value));
    return list.join(QLatin1Char(','));
}

QString actionNames(const QList<ReviewAction> &actions)
{
    static const QStringList all{"startReview",    "approveReview",  "submitRework", "requestRework",
                                 "requestChanges", "startReviewing", "abandonReview"};
    QStringList list;
    for (ReviewAction action : actions)
        list.append(all.at(static_cast<int>(action)));
    return list.join(QLatin1Char(','));
}

// Checks the whole cross product of an enumeration against the allowed changes, written as
// "from:to,to" texts; a value missing from the table may go nowhere.
template <typename E>
void checkTable(bool (*can)(E, E), const QHash<QString, QStringList> &allowed)
{
    int checked = 0;
    for (E from : allValues<E>()) {
        for (E to : allValues<E>()) {
            const bool expected = allowed.value(enumName(from)).contains(enumName(to));
            if (can(from, to) != expected) {
                QFAIL(qPrintable(QStringLiteral("%1 -> %2: expected %3")
                                     .arg(enumDebugName(from), enumName(to), expected ? "allowed" : "refused")));
            }
            ++checked;
        }
    }
    QCOMPARE(checked, int(EnumInfo<E>::names.size() * EnumInfo<E>::names.size()));
}

} // namespace

class ReviewWorkflowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reviewStates()
    {
        checkTable<ReviewState>(canTransitionReview,
                                {
                                    {"draft", {"reviewing", "abandoned"}},
                                    {"reviewing", {"approved", "reworking", "abandoned"}},
                                    {"reworking", {"reviewing", "approved", "abandoned"}},
                                });
    }

    void reviewerStatuses()
    {
        checkTable<ReviewerStatus>(canTransitionReviewer,
                                   {
                                       {"pending", {"inProgress"}},
                                       {"inProgress", {"approved", "changesRequested"}},
                                       {"approved", {"pending"}},
                                       {"changesRequested", {"pending"}},
                                   });
    }

    void agentStatuses()
    {
        checkTable<AgentStatus>(canTransitionAgent,
                                {
                                    {"pending", {"running"}},
                                    {"running", {"completed", "failed"}},
                                    {"completed", {"pending"}},
                                    {"failed", {"pending"}},
                                });
    }

    void ownerActions_data()
    {
        QTest::addColumn<ReviewState>("state");
        QTest::addColumn<bool>("isAuthor");
        QTest::addColumn<QString>("expected");
        const auto row = [](ReviewState state, bool isAuthor, const char *expected) {
            QTest::newRow(qPrintable(enumName(state) + (isAuthor ? " author" : " owner")))
                << state << isAuthor << QString::fromLatin1(expected);
        };
        row(ReviewState::draft, true, "startReview,abandonReview");
        row(ReviewState::draft, false, "startReview,abandonReview");
        row(ReviewState::reviewing, true, "approveReview,abandonReview");
        row(ReviewState::reviewing, false, "approveReview,requestRework,abandonReview");
        row(ReviewState::reworking, true, "submitRework,approveReview,abandonReview");
        row(ReviewState::reworking, false, "approveReview,abandonReview");
        row(ReviewState::approved, true, "");
        row(ReviewState::approved, false, "");
        row(ReviewState::abandoned, true, "");
        row(ReviewState::abandoned, false, "");
    }

    void ownerActions()
    {
        QFETCH(ReviewState, state);
        QFETCH(bool, isAuthor);
        QFETCH(QString, expected);
        QCOMPARE(actionNames(ReviewActions::forOwner(state, isAuthor)), expected);
    }

    // Only a review being reviewed offers a reviewer anything.
    void reviewerActions()
    {
        for (ReviewState state : allValues<ReviewState>()) {
            for (ReviewerStatus status : allValues<ReviewerStatus>()) {
                QString expected;
                if (state == ReviewState::reviewing && status == ReviewerStatus::pending)
                    expected = QStringLiteral("startReviewing");
                else if (state == ReviewState::reviewing && status == ReviewerStatus::inProgress)
                    expected = QStringLiteral("approveReview,requestChanges");
                QVERIFY2(actionNames(ReviewActions::forReviewer(status, state)) == expected,
                         qPrintable(enumDebugName(status) + QLatin1Char(' ') + enumDebugName(state)));
            }
        }
    }

    void sanitizeUrl_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString canonical = QStringLiteral("https://github.com/owner/repo");
        QTest::newRow("clone url") << "https://github.com/owner/repo.git" << canonical;
        QTest::newRow("web page with final slash") << "https://github.com/owner/repo/" << canonical;
        QTest::newRow("already canonical") << canonical << canonical;
        QTest::newRow(".git/") << "https://github.com/owner/repo.git/" << canonical;
        QTest::newRow(".git.git") << "https://github.com/owner/repo.git.git" << canonical;
        QTest::newRow("surrounding blanks") << " \thttps://github.com/owner/repo \n" << canonical;
        QTest::newRow("blanks around a clone url") << "  https://github.com/owner/repo.git  " << canonical;
        QTest::newRow("http with port, query and fragment") << "http://example.com:8080/owner/repo?tab=1#readme"
                                                            << "https://example.com/owner/repo";
        QTest::newRow("upper-case scheme and host") << "HTTPS://GitHub.COM/Owner/Repo.git"
                                                    << "https://github.com/Owner/Repo";
        QTest::newRow("upper-case http") << "HTTP://github.com/owner/repo" << canonical;
        QTest::newRow("user info dropped") << "https://user:secret@github.com/owner/repo.git" << canonical;
        QTest::newRow("token user dropped") << "https://x-access-token@github.com/owner/repo" << canonical;
        QTest::newRow("root path") << "https://github.com/"
                                   << "https://github.com";
        QTest::newRow("no path") << "https://github.com"
                                 << "https://github.com";
        QTest::newRow("only .git") << "https://github.com/.git"
                                   << "https://github.com";
        QTest::newRow("nested groups") << "https://gitlab.com/group/sub/project.git"
                                       << "https://gitlab.com/group/sub/project";
        QTest::newRow("encoded path kept") << "https://host.example/a%20b/repo"
                                           << "https://host.example/a%20b/repo";
        QTest::newRow("several final slashes") << "https://github.com/owner/repo//" << canonical;
        QTest::newRow("slash, .git, slash") << "https://github.com/owner/repo/.git/" << canonical;
        QTest::newRow("scp form only loses .git") << "git@github.com:owner/repo.git"
                                                  << "git@github.com:owner/repo";
        QTest::newRow("scp form with blanks") << " git@github.com:owner/repo.git "
                                              << "git@github.com:owner/repo";
        QTest::newRow("no url, every .git") << "words .git.git"
                                            << "words";
        QTest::newRow("ssh scheme only loses .git") << "ssh://git@github.com/owner/repo.git"
                                                    << "ssh://git@github.com/owner/repo";
        QTest::newRow("other scheme") << "ftp://host.example/repo.git"
                                      << "ftp://host.example/repo";
        QTest::newRow("no url") << "just words.git"
                                << "just words";
        QTest::newRow("bare .git") << ".git"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("no url, final slash kept") << "owner/repo/"
                                                  << "owner/repo/";
    }

    void sanitizeUrl()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ParseService::sanitizeUrl(input), expected);
        // One repository, one row: the canonical form is a fixed point.
        QCOMPARE(ParseService::sanitizeUrl(expected), expected);
        QCOMPARE(ParseService::storedUrlForms(input).constFirst(), expected);
    }

    // Rows written before addresses were trimmed and reduced to a fixed point are still found.
    void storedUrlForms_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("forms");
        const QString canonical = QStringLiteral("https://github.com/owner/repo");
        QTest::newRow("canonical") << canonical << QStringList{canonical};
        QTest::newRow(".git/") << "https://github.com/owner/repo.git/" << QStringList{canonical, canonical + ".git"};
        QTest::newRow("double slash") << "https://github.com/owner/repo//" << QStringList{canonical, canonical + "/"};
        QTest::newRow("blanks") << " https://github.com/owner/repo "
                                << QStringList{canonical, " https://github.com/owner/repo "};
    }

    void storedUrlForms()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, forms);
        QCOMPARE(ParseService::storedUrlForms(input), forms);
    }
};

QTEST_GUILESS_MAIN(ReviewWorkflowTest)
#include "review_workflow_test.moc"
