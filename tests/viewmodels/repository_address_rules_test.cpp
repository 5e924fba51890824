#include "core/viewmodels/repository_address_rules.h"

#include <QTest>

namespace {

Account account(Platform platform, const QString &username)
{
    Account a;
    a.platform = platform;
    a.username = username;
    a.token = QStringLiteral("token-of-") + username;
    return a;
}

} // namespace

class TestRepositoryAddressRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sameRepository_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("case") << "https://GitHub.com/Ada/Engine"
                              << "https://github.com/ada/engine" << true;
        QTest::newRow("trailing slash") << "https://github.com/ada/engine/"
                                        << "https://github.com/ada/engine" << true;
        QTest::newRow("trailing .git") << "https://github.com/ada/engine.git"
                                       << "https://github.com/ada/engine" << true;
        QTest::newRow("blanks around") << "  https://github.com/ada/engine\n"
                                       << "https://github.com/ada/engine" << true;
        QTest::newRow("other repository") << "https://github.com/ada/engine2"
                                          << "https://github.com/ada/engine" << false;
        QTest::newRow("other host") << "https://gitlab.com/ada/engine"
                                    << "https://github.com/ada/engine" << false;
    }

    void sameRepository()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(RepositoryAddressRules::sameRepository(a, b), same);
    }

    void accountByHost_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");   // user name, "" for none
        QTest::addColumn<QString>("gitlabHost"); // the configured GitLab web host; "" for gitlab.com
        QTest::newRow("github") << "https://github.com/ada/engine"
                                << "gh-ada"
                                << "";
        QTest::newRow("gitlab") << "https://gitlab.com/group/sub/app.git"
                                << "gl-ada"
                                << "";
        QTest::newRow("bitbucket") << "https://bitbucket.org/team/app"
                                   << "bb-ada"
                                   << "";
        QTest::newRow("scp form") << "git@gitlab.com:group/app.git"
                                  << "gl-ada"
                                  << "";
        QTest::newRow("gitlab named in a GitHub path") << "https://github.com/gitlab/gitlab-mirror"
                                                       << "gh-ada"
                                                       << "";
        QTest::newRow("github named in a GitLab path") << "https://gitlab.com/github/tools"
                                                       << "gl-ada"
                                                       << "";
        QTest::newRow("platform only in the query") << "https://example.com/repo?from=github"
                                                    << ""
                                                    << "";
        QTest::newRow("unknown host") << "https://git.example.com/ada/engine"
                                      << ""
                                      << "";
        QTest::newRow("not an address") << "nothing here"
                                        << ""
                                        << "";
        QTest::newRow("subdomain of the host") << "https://www.github.com/ada/engine"
                                               << "gh-ada"
                                               << "";
        QTest::newRow("platform name in another host") << "https://gitlab.attacker.example/ada/engine"
                                                       << ""
                                                       << "";
        QTest::newRow("host under another domain") << "https://github.com.attacker.example/ada/engine"
                                                   << ""
                                                   << "";
        QTest::newRow("host with the name as a prefix") << "https://mygitlab.com/ada/engine"
                                                        << ""
                                                        << "";
        QTest::newRow("scp form of another host") << "git@gitlab.attacker.example:ada/engine.git"
                                                  << ""
                                                  << "";
        QTest::newRow("configured self-hosted GitLab") << "https://git.acme.example/team/app"
                                                       << "gl-ada"
                                                       << "git.acme.example";
    }

    void accountByHost()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QFETCH(QString, gitlabHost);
        const QList<Account> accounts{account(Platform::bitbucket, "bb-ada"), account(Platform::gitlab, "gl-ada"),
                                      account(Platform::github, "gh-ada"), account(Platform::github, "gh-second")};
        PlatformWebHosts hosts;
        if (!gitlabHost.isEmpty())
            hosts.gitlab = gitlabHost;
        const std::optional<Account> chosen = RepositoryAddressRules::accountForUrl(accounts, url, hosts);
        QCOMPARE(chosen ? chosen->username : QString(), expected);
    }

    void noAccountOfThatPlatform()
    {
        const QList<Account> accounts{account(Platform::github, "gh-ada")};
        QVERIFY(!RepositoryAddressRules::accountForUrl(accounts, "https://gitlab.com/group/app", PlatformWebHosts{}));
    }

    // A repository takes an account, and its token, only of its own platform and host.
    void accountServesTheRepository_data()
    {
        QTest::addColumn<int>("accountPlatform");
        QTest::addColumn<int>("repositoryPlatform");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("serves");
        const int github = int(Platform::github);
        const int gitlab = int(Platform::gitlab);
        const int bitbucket = int(Platform::bitbucket);
        QTest::newRow("same platform and host") << gitlab << gitlab << "https://gitlab.com/group/app" << true;
        QTest::newRow("GitHub account, GitLab repository")
            << github << gitlab << "https://gitlab.com/group/app" << false;
        QTest::newRow("platform told apart from the host") << github << gitlab << "https://github.com/ada/app" << false;
        QTest::newRow("platform name in another host")
            << gitlab << gitlab << "https://gitlab.attacker.example/ada/app" << false;
        QTest::newRow("subdomain of the host")
            << bitbucket << bitbucket << "https://www.bitbucket.org/team/app" << true;
        QTest::newRow("scp form") << github << github << "git@github.com:ada/app.git" << true;
        QTest::newRow("no address: the platform's own host") << github << github << "" << true;
        QTest::newRow("not an address") << github << github << "nothing here" << false;
    }

    void accountServesTheRepository()
    {
        QFETCH(int, accountPlatform);
        QFETCH(int, repositoryPlatform);
        QFETCH(QString, url);
        QFETCH(bool, serves);
        Repository repository;
        repository.platform = Platform(repositoryPlatform);
        repository.url = url;
        QCOMPARE(RepositoryAddressRules::accountServes(account(Platform(accountPlatform), "ada"), repository,
                                                       PlatformWebHosts{}),
                 serves);
    }

    void namesFromTheAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::newRow("web") << "https://github.com/ada/engine.git"
                             << "engine"
                             << "ada/engine";
        QTest::newRow(".git inside the name") << "https://github.com/ada/my.gitops"
                                              << "my.gitops"
                                              << "ada/my.gitops";
        QTest::newRow("only the last .git") << "https://github.com/ada.github/tool.git.git"
                                            << "tool.git"
                                            << "ada.github/tool.git";
        QTest::newRow("subgroups") << "https://gitlab.com/group/sub/app"
                                   << "app"
                                   << "sub/app";
        QTest::newRow("one segment") << "https://github.com/ada"
                                     << "ada"
                                     << "https://github.com/ada";
        QTest::newRow("no path") << "https://github.com"
                                 << "https://github.com"
                                 << "https://github.com";
    }

    void namesFromTheAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QCOMPARE(RepositoryAddressRules::repositoryName(url), name);
        QCOMPARE(RepositoryAddressRules::switchLabel(url), label);
    }
};

QTEST_APPLESS_MAIN(TestRepositoryAddressRules)
#include "repository_address_rules_test.moc"
