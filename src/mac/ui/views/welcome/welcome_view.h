#pragma once

#include "core/models/account.h"
#include "core/models/repository.h"

#include <QWidget>
#include <qcoro/qcorotask.h>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QHBoxLayout;
class QVBoxLayout;
class ProgressCircle;
class WelcomeViewModel;

// The Welcome pane of the home window while no repository is open: connect a Git account
// and pick one of its repositories, or start the guided tutorial. Both choices go to the
// home window through the two callbacks, which open the repository.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    using RepositorySelected = std::function<void(Repository repository, std::optional<Account> account)>;
    using TutorialStarted =
        std::function<void(Repository repository, QString reviewId, std::optional<Account> account)>;
    // Opens the add-account dialog with a platform preselected (none: the dialog's own
    // choice); the account it stored, if any.
    using AddAccount = std::function<QCoro::Task<std::optional<Account>>(QWidget *parent, std::optional<Platform>)>;

    // Takes the view model over. Without addAccount the application's add-account dialog opens.
    WelcomeView(WelcomeViewModel *viewModel, RepositorySelected onRepositorySelected, TutorialStarted onTutorialStarted,
                AddAccount addAccount = {}, QWidget *parent = nullptr);

    WelcomeViewModel *viewModel() const { return m_viewModel; }
    QPushButton *connectButton(Platform platform) const;
    QPushButton *startTutorialButton() const { return m_startTutorial; }
    QLabel *tutorialErrorLabel() const { return m_tutorialError; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *connectAnotherButton() const { return m_connectAnother; }
    QPushButton *backButton() const { return m_back; }
    QWidget *repositoryList() const { return m_list; }
    QLabel *connectedAsLabel() const { return m_connectedAs; }
    // The page on show: "busy", "error", "onboarding" or "picker".
    QString currentPage() const;

    QCoro::Task<> _connectAccount(std::optional<Platform> platform);
    QCoro::Task<> startTutorial();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildOnboarding();
    QWidget *buildPicker();
    void render();
    void renderRepositories();

    WelcomeViewModel *m_viewModel;
    RepositorySelected m_onRepositorySelected;
    TutorialStarted m_onTutorialStarted;
    AddAccount m_addAccount;
    bool m_initialized = false;

    QStackedLayout *m_pages;
    QWidget *m_busyPage;
    QWidget *m_errorPage;
    QWidget *m_onboardingPage;
    QWidget *m_pickerPage;
    QPushButton *m_retry;
    QPushButton *m_connectGithub;
    QPushButton *m_connectBitbucket;
    QPushButton *m_connectGitlab;
    QPushButton *m_startTutorial;
    ProgressCircle *m_tutorialProgress;
    QLabel *m_tutorialError;
    QWidget *m_headingMark = nullptr;
    QHBoxLayout *m_heading;
    QLabel *m_connectedAs;
    QWidget *m_list;
    QVBoxLayout *m_rows;
    QWidget *m_empty;
    QPushButton *m_connectAnother;
    QPushButton *m_back;
    QList<Repository> m_shownRepositories;
    std::optional<Platform> m_shownPlatform;
};
