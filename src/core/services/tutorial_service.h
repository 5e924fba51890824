#pragma once

#include "core/models/korvalen_user.h"
#include "core/models/tutorial_manifest.h"
#include "core/models/tutorial_start_result.h"
#include "core/services/review_tutorial_hooks.h"
#include "core/utils/logger.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <optional>

class GitApiService;
class ParseService;
class StorageService;

// The guided tutorial: a review of the prepared tutorial repository on GitHub, owned by the
// user, with the tutorial bot as its author. Reads the manifest from that repository, makes
// and resumes the tutorial review, follows the user's steps through the review workspace's
// hooks and lets the bot answer. Tells its listeners (changed()) after every change of its
// state.
class TutorialService : public QObject, public ReviewTutorialHooks {
    Q_OBJECT
public:
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    struct Settings {
        QString repositoryOwner; // the GitHub owner of the tutorial repository
        QString botEmail;        // the e-mail address of the bot's backend user
        QString githubWebHost = QStringLiteral("github.com");
    };

    static inline const QString RepositoryName = QStringLiteral("korvalen-tutorial");
    static inline const QString ManifestPath = QStringLiteral(".korvalen-tutorial.yaml");
    static inline const QString ManifestRef = QStringLiteral("main");

    // The three services must outlive this one. Without a sleeper the bot waits on a timer.
    TutorialService(GitApiService &git, ParseService &parse, StorageService &storage, Settings settings,
                    Sleeper sleeper = {}, QObject *parent = nullptr);

    // A fresh value of the tutorial repository.
    Repository tutorialRepository() const;

    // Null until a manifest was loaded; it stays for the life of the process.
    const TutorialManifest *manifest() const { return m_manifest ? &*m_manifest : nullptr; }
    int currentStepIndex() const { return m_currentStepIndex; }
    bool isActive() const { return m_isActive; }
    const std::optional<QString> &activeReviewId() const { return m_activeReviewId; }
    // The step the banner shows: null unless active with a manifest and a step at the index.
    const TutorialStep *currentStep() const;

    // Makes a new tutorial review in place of the user's earlier ones. Throws
    // TutorialException with the message the welcome screen shows.
    QCoro::Task<TutorialStartResult> startTutorial();
    // The user's unfinished tutorial review, resumed; none when there is none or it cannot be
    // resumed now. Finished ones are deleted; an unfinished one only when the tutorial
    // repository has no manifest, never because the host could not be reached. Never throws.
    QCoro::Task<std::optional<TutorialStartResult>> checkForActiveTutorial();
    // The manifest, loaded once; none when the repository has no manifest file. Throws
    // Exception when the host cannot be asked now or the manifest is broken.
    QCoro::Task<std::optional<TutorialManifest>> loadManifest();
    void advanceStep();
    // Deletes the running tutorial review, if any, and resets the state.
    QCoro::Task<> abandonTutorial();

    void onUserSelectedCell(const QString &filePath) override;
    void onUserSelectedCommit() override;
    void onUserStartedReviewing() override;
    QCoro::Task<> onUserAnnotationPosted(QString filePath, QString hash, bool isDefect, qint64 lineNumber,
                                         ParseReviewPtr review) override;
    QCoro::Task<> onUserRequestedChanges(ParseReviewPtr review) override;
    QCoro::Task<> onUserApproved(ParseReviewPtr review) override;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<std::optional<Account>> _findGitHubAccount();
    QCoro::Task<KorvalenUserPtr> _findBotUser();
    QCoro::Task<> _cleanupExistingTutorial();
    // The current step when it expects this action type, else null.
    const TutorialStep *stepExpecting(const QString &type) const;
    static bool pathMatches(const TutorialExpectedAction &action, const QString &filePath);
    void setState(bool active, int stepIndex, std::optional<QString> reviewId);

    GitApiService &m_git;
    ParseService &m_parse;
    StorageService &m_storage;
    Settings m_settings;
    Sleeper m_sleeper;
    std::optional<TutorialManifest> m_manifest;
    int m_currentStepIndex = 0;
    bool m_isActive = false;
    std::optional<QString> m_activeReviewId;
    Logger m_log{"korvalen.tutorial"};
};
