#include "core/utils/add_repository_rules.h"
#include "support/temp_git_repo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace AddRepositoryRules;

namespace {

const QString kInvalid = QStringLiteral("Invalid git repository URL format");
const QString kNoPath = QStringLiteral("URL does not appear to contain a valid repository path");
const QString kNoConfig = QStringLiteral("Not a git repository: .git/config not found");
const QString kNoOrigin = QStringLiteral("No remote origin URL found in .git/config");

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class AddRepositoryRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TempGitRepo::isolateProcessEnvironment(); }

    void remoteUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("accepted"); // the returned URL; "" when refused
        QTest::addColumn<QString>("error");

        QTest::newRow("https") << "https://github.com/owner/repo.git"
                               << "https://github.com/owner/repo.git"
                               << "";
        QTest::newRow("http, deeper path") << "http://gitlab.example.com/group/app/tree"
                                           << "http://gitlab.example.com/group/app/tree"
                                           << "";
        QTest::newRow("upper-case scheme and host") << "HTTPS://GitHub.COM/o/r"
                                                    << "HTTPS://GitHub.COM/o/r"
                                                    << "";
        QTest::newRow("scp form") << "git@github.com:owner/repo.git"
                                  << "https://github.com/owner/repo"
                                  << "";
        QTest::newRow("scp form without .git") << "git@gitlab.com:group/app"
                                               << "https://gitlab.com/group/app"
                                               << "";
        QTest::newRow("ssh with a user") << "ssh://git@bitbucket.org/team/repo"
                                         << "https://bitbucket.org/team/repo"
                                         << "";
        QTest::newRow("ssh with .git and slash") << "ssh://me@example.org/team/repo.git/"
                                                 << "https://example.org/team/repo"
                                                 << "";
        QTest::newRow("git protocol") << "git://example.org/team/repo.git"
                                      << "https://example.org/team/repo"
                                      << "";

        QTest::newRow("one segment") << "https://github.com/owner"
                                     << "" << kNoPath;
        QTest::newRow("scp bare name") << "git@github.com:repo.git"
                                       << "" << kNoPath;
        QTest::newRow("scp bare name without .git") << "git@github.com:repo"
                                                    << "" << kNoPath;
        QTest::newRow("ssh with a port") << "ssh://git@github.com:22/o/r"
                                         << "" << kInvalid;
        QTest::newRow("http user info") << "https://user:token@github.com/o/r"
                                        << "" << kInvalid;
        QTest::newRow("host without a dot") << "https://localhost/o/r"
                                            << "" << kInvalid;
        QTest::newRow("ssh without a user") << "ssh://github.com/o/r"
                                            << "" << kInvalid;
        QTest::newRow("no scheme") << "github.com/o/r"
                                   << "" << kInvalid;
        QTest::newRow("label starting with a hyphen") << "https://-x.com/o/r"
                                                      << "" << kInvalid;
        QTest::newRow("other user in scp form") << "me@github.com:o/r"
                                                << "" << kInvalid;
    }
    void remoteUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, accepted);
        QFETCH(QString, error);
        const UrlCheck check = validateRemoteUrl(url);
        QCOMPARE(check.remoteUrl.value_or(QString()), accepted);
        QCOMPARE(check.error.value_or(QString()), error);
        QVERIFY(check.remoteUrl.has_value() != check.error.has_value());
    }

    void repoPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("path"); // "-" for none
        QTest::newRow("https") << "https://github.com/owner/repo.git"
                               << "owner/repo";
        QTest::newRow("only the first two segments") << "https://gitlab.com/a/b/c.git"
                                                     << "a/b";
        QTest::newRow("scp keeps the whole path") << "git@gitlab.com:a/b/c.git"
                                                  << "a/b/c";
        QTest::newRow("scp colon last") << "git@github.com:"
                                        << "-";
        QTest::newRow("one .git only") << "https://h.com/o/r.git.git"
                                       << "o/r.git";
        QTest::newRow("empty segments skipped") << "https://h.com//o//r"
                                                << "o/r";
    }
    void repoPath()
    {
        QFETCH(QString, url);
        QFETCH(QString, path);
        QCOMPARE(extractRepoPath(url).value_or(QStringLiteral("-")), path);
    }

    void displayName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLocal");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("https") << "https://github.com/owner/repo.git" << false << "repo";
        QTest::newRow("trailing slash") << "https://github.com/owner/repo/" << false << "repo";
        QTest::newRow("host only") << "https://github.com" << false << "";
        QTest::newRow("scp form") << "git@github.com:owner/tool.git" << false << "tool";
        QTest::newRow("local folder") << "/home/me/src/app/" << true << "app";
        QTest::newRow("local backslashes") << "C:\\src\\app" << true << "app";
        QTest::newRow("local keeps .git") << "/srv/app.git" << true << "app.git";
        QTest::newRow("local slashes only") << "///" << true << "";
    }
    void displayName()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLocal);
        QFETCH(QString, name);
        QCOMPARE(extractDisplayName(text, isLocal), name);
    }

    void originOfConfig_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("url"); // "-" for none
        QTest::newRow("plain") << "[core]\n\tbare = false\n[remote \"origin\"]\n\turl = https://h.com/o/r.git\n"
                               << "https://h.com/o/r.git";
        QTest::newRow("lines before url, CRLF")
            << "[remote \"origin\"]\r\n\tfetch = +refs/heads/*:refs/remotes/origin/*\r\n\turl=git@h.com:o/r.git\r\n"
            << "git@h.com:o/r.git";
        QTest::newRow("other remote first")
            << "[remote \"upstream\"]\n\turl = https://h.com/up/r\n[remote \"origin\"]\n\turl = https://h.com/me/r\n"
            << "https://h.com/me/r";
        QTest::newRow("origin without url")
            << "[remote \"origin\"]\n\tfetch = x\n[remote \"fork\"]\n\turl = https://h.com/f/r\n"
            << "-";
        QTest::newRow("url before the section") << "url = https://h.com/o/r\n[remote \"origin\"]\n"
                                                << "-";
        QTest::newRow("upper-case key") << "[remote \"origin\"]\n\tURL = https://h.com/o/r\n"
                                        << "-";
        QTest::newRow("upper-case section") << "[Remote \"origin\"]\n\turl = https://h.com/o/r\n"
                                            << "-";
        QTest::newRow("first url counts")
            << "[remote \"origin\"]\n\turl = https://h.com/a/b\n\turl = https://h.com/c/d\n"
            << "https://h.com/a/b";
        QTest::newRow("empty") << ""
                               << "-";
    }
    void originOfConfig()
    {
        QFETCH(QString, config);
        QFETCH(QString, url);
        QCOMPARE(extractRemoteUrl(config).value_or(QStringLiteral("-")), url);
    }

    void userInfo_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("token") << "https://user:TOKEN@github.com/o/r.git"
                               << "https://github.com/o/r.git";
        QTest::newRow("user only") << "https://user@h.com/o/r"
                                   << "https://h.com/o/r";
        QTest::newRow("@ in the path stays") << "https://h.com/o/r@v1"
                                             << "https://h.com/o/r@v1";
        QTest::newRow("scp form unchanged") << "git@h.com:o/r"
                                            << "git@h.com:o/r";
        QTest::newRow("ssh user stays") << "ssh://git@h.com/o/r"
                                        << "ssh://git@h.com/o/r";
    }
    void userInfo()
    {
        QFETCH(QString, url);
        QFETCH(QString, stripped);
        QCOMPARE(withoutUserInfo(url), stripped);
    }

    // Real clones: a plain one, a linked worktree and a submodule, whose .git is a file.
    void localClones()
    {
        TempGitRepo upstream;
        QVERIFY2(upstream.isValid(), qPrintable(upstream.error()));
        QVERIFY(upstream.commitFiles({{QStringLiteral("a.txt"), "a\n"}}));

        TempGitRepo main;
        QVERIFY(main.isValid());
        QVERIFY(main.git({QStringLiteral("remote"), QStringLiteral("add"), QStringLiteral("origin"),
                          QStringLiteral("git@github.com:acme/main-app.git")}));
        QVERIFY(main.commitFiles({{QStringLiteral("b.txt"), "b\n"}}));
        QCOMPARE(parseGitConfig(main.path()).remoteUrl.value_or(QString()),
                 QStringLiteral("https://github.com/acme/main-app"));

        QTemporaryDir scratch;
        const QString worktree = scratch.filePath(QStringLiteral("wt"));
        QVERIFY2(main.git({QStringLiteral("worktree"), QStringLiteral("add"), worktree}), qPrintable(main.error()));
        QVERIFY(QFileInfo(worktree + QStringLiteral("/.git")).isFile());
        QCOMPARE(parseGitConfig(worktree).remoteUrl.value_or(QString()),
                 QStringLiteral("https://github.com/acme/main-app"));

        // The submodule's own origin is the upstream's folder: a local path, refused by
        // the remote rules; point it at a host to read it.
        QVERIFY2(main.git({QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"),
                           QStringLiteral("submodule"), QStringLiteral("add"), upstream.path(), QStringLiteral("lib")}),
                 qPrintable(main.error()));
        const QString lib = main.path() + QStringLiteral("/lib");
        QVERIFY(QFileInfo(lib + QStringLiteral("/.git")).isFile());
        QCOMPARE(parseGitConfig(lib).error.value_or(QString()), kInvalid);
        QVERIFY(main.git({QStringLiteral("-C"), lib, QStringLiteral("remote"), QStringLiteral("set-url"),
                          QStringLiteral("origin"), QStringLiteral("ssh://git@gitlab.com/acme/lib.git")}));
        const UrlCheck libCheck = parseGitConfig(lib);
        QCOMPARE(libCheck.error.value_or(QString()), QString());
        QCOMPARE(libCheck.remoteUrl.value_or(QString()), QStringLiteral("https://gitlab.com/acme/lib"));
        // The main repository's origin is not the submodule's.
        QCOMPARE(parseGitConfig(main.path()).remoteUrl.value_or(QString()),
                 QStringLiteral("https://github.com/acme/main-app"));
    }

    void localFolderErrors()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        QCOMPARE(parseGitConfig(root).error.value_or(QString()), kNoConfig);
        QCOMPARE(parseGitConfig(root + QStringLiteral("/missing")).error.value_or(QString()), kNoConfig);

        QVERIFY(writeFile(root + QStringLiteral("/no-origin/.git/config"), "[core]\n\tbare = false\n"));
        QCOMPARE(parseGitConfig(root + QStringLiteral("/no-origin")).error.value_or(QString()), kNoOrigin);

        // A token in the origin is never returned.
        QVERIFY(writeFile(root + QStringLiteral("/token/.git/config"),
                          "[remote \"origin\"]\n\turl = https://me:ghp_SECRET@github.com/o/r.git\n"));
        const UrlCheck token = parseGitConfig(root + QStringLiteral("/token"));
        QCOMPARE(token.remoteUrl.value_or(QString()), QStringLiteral("https://github.com/o/r.git"));

        // A local path as origin is checked like a typed URL.
        QVERIFY(
            writeFile(root + QStringLiteral("/local-origin/.git/config"), "[remote \"origin\"]\n\turl = /srv/git/r\n"));
        QCOMPARE(parseGitConfig(root + QStringLiteral("/local-origin")).error.value_or(QString()), kInvalid);

        // A .git file without a gitdir line, or naming a folder that is gone.
        QVERIFY(writeFile(root + QStringLiteral("/bad-link/.git"), "nothing here\n"));
        QCOMPARE(parseGitConfig(root + QStringLiteral("/bad-link")).error.value_or(QString()), kNoConfig);
        QVERIFY(writeFile(root + QStringLiteral("/gone-link/.git"), "gitdir: ../nowhere/.git\n"));
        QCOMPARE(parseGitConfig(root + QStringLiteral("/gone-link")).error.value_or(QString()), kNoConfig);

        // Too large: refused without being taken in.
        QByteArray big = "[remote \"origin\"]\n\turl = https://h.com/o/r\n";
        big.append(QByteArray(kMaxConfigBytes, '#'));
        QVERIFY(writeFile(root + QStringLiteral("/big/.git/config"), big));
        QCOMPARE(parseGitConfig(root + QStringLiteral("/big")).error.value_or(QString()),
                 QStringLiteral("Failed to read .git/config: file is larger than 1 MiB"));

        // A FIFO in the config's place must not block: nobody ever writes to it.
        QVERIFY(QDir().mkpath(root + QStringLiteral("/fifo/.git")));
        QCOMPARE(::mkfifo(QFile::encodeName(root + QStringLiteral("/fifo/.git/config")).constData(), 0600), 0);
        QCOMPARE(parseGitConfig(root + QStringLiteral("/fifo")).error.value_or(QString()),
                 QStringLiteral("Failed to read .git/config: not a regular file"));

        // A config that cannot be opened.
        QVERIFY(writeFile(root + QStringLiteral("/locked/.git/config"),
                          "[remote \"origin\"]\n\turl = https://h.com/o/r\n"));
        QFile::setPermissions(root + QStringLiteral("/locked/.git/config"), QFileDevice::Permissions());
        if (QFileInfo(root + QStringLiteral("/locked/.git/config")).isReadable())
            QSKIP("running with rights that read any file");
        QVERIFY(parseGitConfig(root + QStringLiteral("/locked"))
                    .error.value_or(QString())
                    .startsWith(QStringLiteral("Failed to read .git/config: ")));
    }
};

QTEST_GUILESS_MAIN(AddRepositoryRulesTest)
#include "add_repository_rules_test.moc"
