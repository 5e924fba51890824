/*
 * Builds the JSON bodies a fake Git host serves for one repository's pull and commit listings,
 * plus the matching Repository and Account values a test hands to the client. pullRequest() and
 * commit() each make one row, and compact() turns an array of rows into the byte body a reply
 * carries. Every helper uses the same owner, repository name and login, so rows, paths and account
 * agree without further setup. QuietNotifier satisfies services that require a DesktopNotifier.
 */
#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"
#include "core/services/desktop_notifier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// GitHub's answers for the fake Git host, in the fields the clients read, and the repository
// "octo/app" they belong to.
namespace githubShapes {

// The repository's pull and commit listing paths; they must agree with the full name that
// repository() returns.
inline const QByteArray PullsPath = "/repos/octo/app/pulls";
inline const QByteArray CommitsPath = "/repos/octo/app/commits";

// id is 1000 + number, so the two fields differ in every row: for number 7 the row carries id 1007
// and number 7. Every row is open and authored by the same login as account().
inline QJsonObject pullRequest(qint64 number, const QString &title)
{
    return {{QStringLiteral("id"), 1000 + number},
            {QStringLiteral("number"), number},
            {QStringLiteral("title"), title},
            {QStringLiteral("state"), QStringLiteral("open")},
            {QStringLiteral("html_url"), QStringLiteral("https://github.com/octo/app/pull/%1").arg(number)},
            {QStringLiteral("user"), QJsonObject{{QStringLiteral("login"), QStringLiteral("ada")}}},
            {QStringLiteral("created_at"), QStringLiteral("2025-02-03T10:00:00Z")}};
}

// Message and author sit nested under "commit", as in GitHub's shape, while sha and page URL stay
// at the top level; the author name and date are the same for every commit.
inline QJsonObject commit(const QString &sha, const QString &message)
{
    return {{QStringLiteral("sha"), sha},
            {QStringLiteral("html_url"), QStringLiteral("https://github.com/octo/app/commit/") + sha},
            {QStringLiteral("commit"),
             QJsonObject{{QStringLiteral("message"), message},
                         {QStringLiteral("author"),
                          QJsonObject{{QStringLiteral("name"), QStringLiteral("Ada")},
                                      {QStringLiteral("date"), QStringLiteral("2025-02-03T10:00:00Z")}}}}}};
}

// Serialises the rows as one JSON array with no whitespace, as bytes ready to be a reply body.
inline QByteArray compact(const QJsonArray &rows)
{
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// Its fullName "octo/app" on the github platform matches PullsPath and CommitsPath.
inline Repository repository()
{
    Repository repository;
    repository.platform = Platform::github;
    repository.name = QStringLiteral("app");
    repository.fullName = QStringLiteral("octo/app");
    repository.url = QStringLiteral("https://github.com/octo/app");
    return repository;
}

// Same username, token and platform as githubAccount() in github_fixture.h.
inline Account account()
{
    Account account;
    account.platform = Platform::github;
    account.username = QStringLiteral("ada");
    account.token = QStringLiteral("token-1");
    return account;
}

} // namespace githubShapes

// Desktop alerts that go nowhere, for services that need a notifier.
class QuietNotifier : public DesktopNotifier {
public:
    // Both calls complete at once and keep nothing.
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};
