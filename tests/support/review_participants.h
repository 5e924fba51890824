/*
 * Builds one review participant: a records::TestApp supplies the signed-in backend service, and on
 * it Participant builds notifications, cloud vendor access and agents. It hands these, with a
 * shared GitApiService, analytics and tutorial recorders and staged-file storage, to a
 * ReviewViewModel. fileJson, commitJson and contentReply produce GitHub-shaped bodies for the fake
 * host, while update() and enabledAgent() write backend rows directly through BackendAdmin.
 * Everything sits in an anonymous namespace, so each test that includes this gets its own copy.
 */
#pragma once
// One participant of a review as an application of its own (backend session, notification
// service, agents, view model), with the Git host faked in GitHub's shapes: shared by the
// review workspace's view-model and screen tests.
#include "core/services/agent_service.h"
#include "core/services/app_lifecycle.h"
#include "core/services/cloud_vendor_api_service.h"
#include "core/services/desktop_notifier.h"
#include "core/services/git_api_service.h"
#include "core/services/notification_service.h"
#include "core/services/recording_analytics_service.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/services/staged_file_storage_service.h"
#include "core/viewmodels/review_view_model.h"
#include "support/backend_admin.h"
#include "support/backend_client_settings.h"
#include "support/fake_http_server.h"
#include "support/records_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Helpers marked [[maybe_unused]] serve some of the suites that include this, not all.

const QString Owner = QStringLiteral("octo");
// Owner and Name together must give the repository path below and the full name set in
// Participant.
const QString Name = QStringLiteral("app");
// The repository's API path, spelled out from Owner and Name; changing either means changing this
// too.
const QByteArray RepoPath = "/repos/octo/app";

// Both calls complete at once, so participants never raise desktop alerts.
class QuietNotifier : public DesktopNotifier {
public:
    QCoro::Task<> initialize() override { co_return; }
    QCoro::Task<> showNotification(QString, QString) override { co_return; }
};

// Each hook appends one short text to calls, in call order, so a test can compare whole sequences.
// An annotation records the file, hash, defect flag and line number separated by spaces.
class RecordingTutorial : public ReviewTutorialHooks {
public:
    void onUserSelectedCell(const QString &filePath) override { calls.append(QStringLiteral("cell ") + filePath); }
    void onUserSelectedCommit() override { calls.append(QStringLiteral("commit")); }
    void onUserStartedReviewing() override { calls.append(QStringLiteral("started")); }
    QCoro::Task<> onUserAnnotationPosted(QString filePath, QString hash, bool isDefect, qint64 lineNumber,
                                         ParseReviewPtr) override
    {
        calls.append(QStringLiteral("annotation %1 %2 %3 %4").arg(filePath, hash).arg(isDefect).arg(lineNumber));
        co_return;
    }
    QCoro::Task<> onUserRequestedChanges(ParseReviewPtr) override
    {
        calls.append(QStringLiteral("changes"));
        co_return;
    }
    QCoro::Task<> onUserApproved(ParseReviewPtr) override
    {
        calls.append(QStringLiteral("approved"));
        co_return;
    }
    QStringList calls;
};

// Chooses array or object by the value's type; any other value goes through toObject(), which
// yields an empty object.
QByteArray json(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// The defaults describe a modified file with one added line; additions, deletions and changes stay
// 1, 0 and 1 whatever patch is passed.
[[maybe_unused]] QJsonObject
fileJson(const QString &path, const QString &status = QStringLiteral("modified"),
         const QString &patch = QStringLiteral("@@ -1,2 +1,3 @@\n line one\n+added two\n line three"))
{
    return {{"filename"_L1, path}, {"status"_L1, status}, {"additions"_L1, 1},
            {"deletions"_L1, 0},   {"changes"_L1, 1},     {"patch"_L1, patch}};
}

// GitHub's commit object, with its files when given.
[[maybe_unused]] QJsonObject commitJson(const QString &sha, const std::optional<QString> &date,
                                        const QList<QJsonObject> &files = {})
{
    // Without a date the author carries only its name. "files" is always present, as an empty
    // array when no files are given.
    QJsonObject author{{"name"_L1, QStringLiteral("Ada")}};
    if (date)
        author.insert("date"_L1, *date);
    QJsonArray list;
    for (const QJsonObject &file : files)
        list.append(file);
    return {{"sha"_L1, sha},
            {"html_url"_L1, QStringLiteral("https://github.com/octo/app/commit/") + sha},
            {"commit"_L1, QJsonObject{{"message"_L1, QStringLiteral("Change ") + sha}, {"author"_L1, author}}},
            {"files"_L1, list}};
}

// GitHub's answer for a file's content.
[[maybe_unused]] FakeResponse contentReply(const QByteArray &content)
{
    // The raw bytes are base64-encoded, as GitHub's content answer holds them; for example the
    // content "hi" is sent as "aGk=".
    return FakeResponse::json(json(QJsonObject{{"content"_L1, QString::fromLatin1(content.toBase64())}}));
}

// Sends a PUT to classes/<className>/<objectId> through BackendAdmin and returns true only when
// the answer was ok.
[[maybe_unused]] bool update(const QString &className, const QString &objectId, const QJsonObject &columns)
{
    return BackendAdmin::request("PUT", QStringLiteral("classes/%1/%2").arg(className, objectId), columns).ok();
}

// One participant's application.
struct Participant {
    // Members initialise in declaration order, so notifier and lifecycle exist before
    // notifications and clockAhead exists before agents. The agents' Liveness clock captures this
    // and reads clockAhead on every call, so raising clockAhead later moves that clock forward.
    // The agents' wait function returns at once, so no real time passes.
    Participant(records::TestApp &app, const records::TestUser &user, GitApiService &git,
                std::optional<Account> account, const QString &stagedDir)
        : app(app)
        , user(user)
        , notifications(app.service(), notifier, lifecycle)
        , vendor(app.service(), backendClientSettings())
        , agents(
              app.service(), git, vendor, [](std::chrono::seconds) -> QCoro::Task<> { co_return; },
              AgentService::Liveness{.now = [this] { return QDateTime::currentDateTimeUtc().addSecs(clockAhead); }})
        , staged(stagedDir)
    {
        Repository repository;
        repository.platform = Platform::github;
        repository.name = Name;
        repository.fullName = Owner + u'/' + Name;
        // repoTag is one static shared by every Participant, so all participants built after it is
        // set use the same URL.
        repository.url = QStringLiteral("https://github.com/octo/") + repoTag;
        // The model is built last, in the body, because it needs every service above already
        // constructed.
        model = std::make_unique<ReviewViewModel>(
            account, repository,
            ReviewViewModel::Services{app.service(), git, agents, notifications, analytics, &tutorial, &staged});
    }

    // Only the names of the recorded analytics events, in the order they were recorded.
    QStringList events() const
    {
        QStringList names;
        for (const auto &event : analytics.events())
            names.append(event.name);
        return names;
    }

    records::TestApp &app;
    records::TestUser user;
    QuietNotifier notifier;
    AppLifecycle lifecycle;
    NotificationService notifications;
    CloudVendorApiService vendor;
    // Seconds this participant's clock runs ahead, to see runs as after their lease.
    qint64 clockAhead = 0;
    AgentService agents;
    RecordingAnalyticsService analytics;
    RecordingTutorial tutorial;
    StagedFileStorageService staged;
    std::unique_ptr<ReviewViewModel> model;
    static inline QString repoTag;
};

// One enabled agent of the test's own, its name `prefix` and a tag, as the pointer a review
// is made with; null when the row could not be made.
[[maybe_unused]] ParseAgentPtr enabledAgent(records::SuiteRows &rows, const QString &prefix)
{
    // The name is prefix followed by uniqueTag(QString()), that is prefix, "-" and 12 hex digits.
    // The row goes through SuiteRows, so removeAll() deletes it.
    const QStringList ids = rows.agents({{{"name"_L1, prefix + records::uniqueTag(QString())},
                                          {"model"_L1, QStringLiteral("m1")},
                                          {"vendor"_L1, QStringLiteral("anthropic")},
                                          {"enabled"_L1, true}}});
    // Anything but exactly one id means the row was not made.
    if (ids.size() != 1)
        return nullptr;
    // A pointer-only agent: only objectId is set.
    auto agent = std::make_shared<ParseAgent>();
    agent->setFromJson({{"objectId"_L1, ids.first()}});
    return agent;
}

// Same platform, username and token as githubShapes::account().
Account githubAccount()
{
    Account account;
    account.platform = Platform::github;
    account.username = QStringLiteral("ada");
    account.token = QStringLiteral("token-1");
    return account;
}

} // namespace
