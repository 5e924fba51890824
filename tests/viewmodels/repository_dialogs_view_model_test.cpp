#include "core/viewmodels/add_repository_view_model.h"
#include "core/viewmodels/open_repository_view_model.h"
#include "support/records_fixture.h"
#include "support/task_wait.h"
#include "support/temp_git_repo.h"
#include "support/test_backend.h"

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

Account github(const QString &name)
{
    Account account = Account::createGithubAccount(name);
    account.token = QStringLiteral("token-") + name;
    return account;
}

Account gitlab(const QString &name)
{
    Account account = Account::createGitlabAccount(QStringLiteral("token-") + name);
    account.username = name;
    return account;
}

Repository repo(Platform platform, const QString &fullName, const QString &url)
{
    Repository repository;
    repository.platform = platform;
    repository.fullName = fullName;
    repository.name = fullName.section(QLatin1Char('/'), -1);
    repository.url = url;
    return repository;
}

RecentRepository recent(const QString &id, const QString &url)
{
    return RecentRepository::fromUserRepositoryFields(id, id + QStringLiteral(" name"), url,
                                                      QDateTime::currentDateTimeUtc(), QString());
}

// A fetch that answers after a turn of the event loop, so the loading rows can be seen.
struct HeldFetch {
    QList<Repository> answer;
    bool fail = false;
    int calls = 0;
    QList<Account> asked;

    OpenRepositoryViewModel::FetchRepositories fetch()
    {
        return [this](Account account) { return answerLater(this, std::move(account)); };
    }

    static QCoro::Task<QList<Repository>> answerLater(HeldFetch *self, Account account)
    {
        ++self->calls;
        self->asked.append(account);
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
        if (self->fail)
            throw std::runtime_error("host down");
        QList<Repository> answer = self->answer;
        co_return answer;
    }
};

QList<OpenRepositoryViewModel::ItemType> typesOf(const OpenRepositoryViewModel &vm)
{
    QList<OpenRepositoryViewModel::ItemType> types;
    for (int i = 0; i < vm.totalItemCount(); ++i)
        types.append(vm.itemAt(i).type);
    return types;
}

void waitUntilLoaded(const OpenRepositoryViewModel &vm)
{
    QTRY_VERIFY(!vm.isLoading(Platform::github) && !vm.isLoading(Platform::gitlab)
                && !vm.isLoading(Platform::bitbucket));
}

} // namespace

class RepositoryDialogsViewModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TempGitRepo::isolateProcessEnvironment(); }
    void cleanupTestCase() { m_rows.removeAll(); }

    // The display name follows the URL until the user types one; emptying it lets it follow again.
    void displayNameFollowsTheUrl()
    {
        AddRepositoryViewModel vm({});
        vm.onUrlChanged(QStringLiteral("https://github.com/acme/too"));
        QCOMPARE(vm.displayName(), QStringLiteral("too"));
        vm.onUrlChanged(QStringLiteral("https://github.com/acme/tool.git"));
        QCOMPARE(vm.displayName(), QStringLiteral("tool"));
        QCOMPARE(vm.remoteUrl().value_or(QString()), QStringLiteral("https://github.com/acme/tool.git"));

        vm.onUrlChanged(QString());
        QCOMPARE(vm.displayName(), QString());
        QVERIFY(!vm.remoteUrl() && !vm.errorText());

        vm.onUrlChanged(QStringLiteral("https://github.com/acme/a"));
        vm.onDisplayNameManuallyChanged(QStringLiteral("Mine"));
        vm.onUrlChanged(QStringLiteral("https://github.com/acme/b"));
        QCOMPARE(vm.displayName(), QStringLiteral("Mine"));
        vm.onDisplayNameManuallyChanged(QString());
        QVERIFY(!vm.isValid());
        vm.onUrlChanged(QStringLiteral("https://github.com/acme/c"));
        QCOMPARE(vm.displayName(), QStringLiteral("c"));

        vm.onUrlChanged(QStringLiteral("https://github.com/acme"));
        QCOMPARE(vm.errorText().value_or(QString()),
                 QStringLiteral("URL does not appear to contain a valid repository path"));
        QVERIFY(!vm.remoteUrl());
    }

    void accountChoiceAndValidity()
    {
        const Account first = github(QStringLiteral("ada"));
        AddRepositoryViewModel vm({first, gitlab(QStringLiteral("grace"))});
        vm.onUrlChanged(QStringLiteral("git@github.com:acme/tool.git"));
        QVERIFY(!vm.isValid());
        QVERIFY(!vm.result());
        vm.chooseAccount(AddRepositoryViewModel::kPlaceholderValue);
        QVERIFY(!vm.accountChosen());
        vm.chooseAccount(AddRepositoryViewModel::kAnonymousValue);
        QVERIFY(vm.isValid() && vm.anonymousChosen());
        QCOMPARE(vm.accountValue(), AddRepositoryViewModel::kAnonymousValue);
        // The platform of the account is not compared with the URL's host.
        vm.chooseAccount(gitlab(QStringLiteral("grace")).getAccountName(PlatformWebHosts{}));
        vm.chooseAccount(AddRepositoryViewModel::kPlaceholderValue);
        QCOMPARE(vm.selectedAccount()->username, QStringLiteral("grace"));

        const auto result = vm.result();
        QVERIFY(result);
        QCOMPARE(result->isLocal, false);
        QCOMPARE(result->pathOrUrl, QStringLiteral("git@github.com:acme/tool.git"));
        QCOMPARE(result->remoteUrl, QStringLiteral("https://github.com/acme/tool"));
        QCOMPARE(result->displayName, QStringLiteral("tool"));

        // A mode switch empties the fields and the status but keeps the account.
        vm.setLocal(true);
        QVERIFY(vm.pathOrUrl().isEmpty() && vm.displayName().isEmpty() && !vm.remoteUrl() && !vm.errorText());
        QCOMPARE(vm.selectedAccount()->username, QStringLiteral("grace"));
        vm.onUrlChanged(QStringLiteral("/nowhere/at/all"));
        QCOMPARE(vm.errorText().value_or(QString()), QStringLiteral("Not a git repository: .git/config not found"));
        QCOMPARE(vm.displayName(), QStringLiteral("all"));
        QVERIFY(!vm.isValid());
    }

    // A remote and a local repository, as the home window records them.
    void addedRepositoriesAreRecorded()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("add-repo"), user);
        QVERIFY(app);
        const QString tag = records::uniqueTag(QStringLiteral("repo"));

        AddRepositoryViewModel remote({github(QStringLiteral("ada"))});
        remote.onUrlChanged(QStringLiteral("ssh://git@github.com/acme/") + tag + QStringLiteral(".git"));
        remote.chooseAccount(github(QStringLiteral("ada")).getAccountName(PlatformWebHosts{}));
        const auto remoteResult = remote.result();
        QVERIFY(remoteResult);
        auto remoteRow = testsupport::waitForTask(
            app->service().addRepository(remoteResult->account->getAccountName(PlatformWebHosts{}),
                                         remoteResult->displayName, remoteResult->remoteUrl, QString()));
        QVERIFY(remoteRow && remoteRow->repository());
        QCOMPARE(remoteRow->displayName(), tag);
        QCOMPARE(remoteRow->accountName(), github(QStringLiteral("ada")).getAccountName(PlatformWebHosts{}));

        TempGitRepo clone;
        QVERIFY(clone.isValid());
        QVERIFY(clone.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                           QStringLiteral("https://ada:ghp_SECRET@github.com/acme/") + tag + QStringLiteral(".git")}));
        AddRepositoryViewModel local({});
        local.setLocal(true);
        local.onUrlChanged(clone.path());
        local.chooseAccount(AddRepositoryViewModel::kAnonymousValue);
        const auto localResult = local.result();
        QVERIFY2(localResult, qPrintable(local.errorText().value_or(QString())));
        QVERIFY(!localResult->remoteUrl.contains(QLatin1String("SECRET")));
        auto localRow = testsupport::waitForTask(app->service().addRepository(
            QString(), localResult->displayName, localResult->remoteUrl, localResult->pathOrUrl));
        QVERIFY(localRow && localRow->repository());
        QCOMPARE(localRow->localPathMac(), clone.path());
        // Both name the same repository: the ssh form and the clone's https origin meet in one row.
        QCOMPARE(localRow->repository()->objectId(), remoteRow->repository()->objectId());
    }

    void rowsInOrder()
    {
        // No recents and no accounts: no rows, not even the recents' heading.
        OpenRepositoryViewModel empty({}, {}, {}, {});
        empty.start();
        QCOMPARE(typesOf(empty), QList<OpenRepositoryViewModel::ItemType>{});

        HeldFetch fetch;
        fetch.answer = {
            repo(Platform::github, QStringLiteral("acme/tool"), QStringLiteral("https://github.com/acme/tool")),
            repo(Platform::github, QStringLiteral("acme/Kept"), QStringLiteral("https://github.com/ACME/kept.git/ ")),
            repo(Platform::github, QStringLiteral("acme/other"), QStringLiteral("https://github.com/acme/other"))};
        const QList<Account> accounts = {gitlab(QStringLiteral("grace")), github(QStringLiteral("ada")),
                                         github(QStringLiteral("second"))};
        OpenRepositoryViewModel vm({recent(QStringLiteral("r1"), QStringLiteral(" https://github.com/acme/kept.git/"))},
                                   accounts, fetch.fetch(), {});
        vm.start();
        using T = OpenRepositoryViewModel::ItemType;
        // GitHub comes before GitLab whatever the accounts' order; both load side by side.
        QCOMPARE(typesOf(vm),
                 (QList{T::recentHeader, T::recentItem, T::platformHeader, T::platformLoading, T::platformHeader,
                        T::platformLoading}));
        QCOMPARE(vm.itemAt(2).header, QStringLiteral("GitHub"));
        QCOMPARE(vm.itemAt(4).header, QStringLiteral("GitLab"));
        waitUntilLoaded(vm);
        // Only the first GitHub account is asked.
        QCOMPARE(fetch.calls, 2);
        QVERIFY(!fetch.asked.contains(github(QStringLiteral("second"))));
        // The recent's repository is left out of the platform's list.
        QCOMPARE(typesOf(vm),
                 (QList{T::recentHeader, T::recentItem, T::platformHeader, T::platformItem, T::platformItem,
                        T::platformHeader, T::platformItem, T::platformItem}));
        QCOMPARE(vm.itemAt(3).repository->fullName, QStringLiteral("acme/tool"));
        QCOMPARE(vm.itemAt(4).repository->fullName, QStringLiteral("acme/other"));
        QCOMPARE(vm.itemAt(3).account->username, QStringLiteral("ada"));
    }

    void failedFetchShowsHeadingOnly()
    {
        HeldFetch fetch;
        fetch.fail = true;
        OpenRepositoryViewModel vm({}, {github(QStringLiteral("ada"))}, fetch.fetch(), {});
        vm.start();
        waitUntilLoaded(vm);
        using T = OpenRepositoryViewModel::ItemType;
        QCOMPARE(typesOf(vm), (QList{T::platformHeader}));
        QVERIFY(vm.error().isEmpty());
    }

    // Against the backend: removing a recent takes it off the list and shows its repository
    // under its platform; a refusal keeps the row and says so.
    void removeRecent()
    {
        KORVALEN_REQUIRE_BACKEND();
        records::TestUser user;
        records::TestApp *app = m_rows.signedInUser(QStringLiteral("open-repo"), user);
        QVERIFY(app);
        ParseService &service = app->service();
        const QString url = QStringLiteral("https://github.com/acme/") + records::uniqueTag(QStringLiteral("recent"));
        auto row =
            testsupport::waitForTask(service.addRepository(QString(), QStringLiteral("Recent one"), url, QString()));
        QVERIFY(row);
        QVERIFY(testsupport::waitForTask(service.updateLastOpenedAt(row)));
        const auto rows = testsupport::waitForTask(service.getRecentUserRepositories());
        QCOMPARE(rows.size(), 1);
        const RecentRepository entry = RecentRepository::fromParseUserRepository(*rows.first());

        HeldFetch fetch;
        fetch.answer = {repo(Platform::github, QStringLiteral("acme/x"), url + QStringLiteral(".git"))};
        bool refuse = true;
        OpenRepositoryViewModel vm({entry}, {github(QStringLiteral("ada"))}, fetch.fetch(),
                                   [&](RecentRepository chosen) -> QCoro::Task<bool> {
                                       if (refuse)
                                           co_return false;
                                       auto target = co_await service.getUserRepositoryById(chosen.id);
                                       if (!target)
                                           co_return false;
                                       const bool cleared = co_await service.clearLastOpenedAt(target);
                                       co_return cleared;
                                   });
        vm.start();
        waitUntilLoaded(vm);
        QCOMPARE(vm.totalItemCount(), 3); // heading, the recent, GitHub

        testsupport::waitForTask(vm.removeRecent(entry));
        QCOMPARE(vm.error(), OpenRepositoryViewModel::kRemoveFailed);
        QCOMPARE(vm.recentRepositories().size(), 1);

        refuse = false;
        testsupport::waitForTask(vm.removeRecent(entry));
        QVERIFY(vm.error().isEmpty());
        QVERIFY(vm.recentRepositories().isEmpty());
        // The heading goes with the last recent.
        using T = OpenRepositoryViewModel::ItemType;
        QCOMPARE(typesOf(vm), (QList{T::platformHeader, T::platformItem}));
        QVERIFY(testsupport::waitForTask(service.getRecentUserRepositories()).isEmpty());
    }

    void formatDate_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        const qint64 hour = 3600;
        QTest::newRow("23 hours") << 23 * hour << "Today";
        QTest::newRow("in the future") << -5 * hour << "Today";
        QTest::newRow("25 hours") << 25 * hour << "Yesterday";
        QTest::newRow("6 days 1 hour") << (6 * 24 + 1) * hour << "6 days ago";
        QTest::newRow("2 days") << 48 * hour << "2 days ago";
        QTest::newRow("7 days") << 7 * 24 * hour << "Mar 3, 2025";
    }
    void formatDate()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        const QDateTime now(QDate(2025, 3, 10), QTime(12, 0), Qt::UTC);
        QCOMPARE(OpenRepositoryViewModel::formatDate(now.addSecs(-secondsAgo), now), text);
        QCOMPARE(OpenRepositoryViewModel::formatDate(std::nullopt, now), QString());
    }

    void normalizeUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("normal");
        QTest::newRow("case and blanks") << "  HTTPS://GitHub.com/A/B "
                                         << "https://github.com/a/b";
        QTest::newRow(".git/ loses both") << "https://h.com/a/b.git/"
                                          << "https://h.com/a/b";
        QTest::newRow("one slash only") << "https://h.com/a/b//"
                                        << "https://h.com/a/b/";
    }
    void normalizeUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, normal);
        QCOMPARE(OpenRepositoryViewModel::normalizeUrl(url), normal);
    }

private:
    records::SuiteRows m_rows;
};

QTEST_GUILESS_MAIN(RepositoryDialogsViewModelTest)
#include "repository_dialogs_view_model_test.moc"
