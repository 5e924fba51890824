/*
 * Builds the create-review dialog. A spinner shows while data loads, then a body with the title,
 * the code-author box and three tabs in a stacked widget. Edits go to the view model, whose
 * changed signal drives render, and render refreshes all three tabs and the Create button. Create
 * awaits the view model's create and accepts with the review when one comes back. An event filter
 * selects the default title on the first focus or click until the user clicks or types.
 */
#include "mac/ui/dialogs/create_review_dialog.h"

#include "core/utils/detached_task.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/create_review_agents_tab.h"
#include "mac/ui/dialogs/create_review_commits_tab.h"
#include "mac/ui/dialogs/create_review_people_tab.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/busy_button.h"
#include "mac/ui/widgets/form_fields.h"
#include "mac/ui/widgets/progress_circle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// One logger, created on first use, serves both detached tasks.
const Logger &log()
{
    static const Logger logger("korvalen.create_review_dialog");
    return logger;
}

} // namespace

CreateReviewDialog::CreateReviewDialog(CreateReviewViewModel::Operations operations, QWidget *parent,
                                       CreateReviewViewModel::Clock clock, std::chrono::milliseconds searchDelay)
    : TitledCardDialog(QStringLiteral("Create Review"), kMaxWidth, parent)
    , m_viewModel(new CreateReviewViewModel(std::move(operations), std::move(clock), searchDelay, this))
{
    card()->setMaximumHeight(kMaxHeight);
    QVBoxLayout *column = content();

    // Shown instead of the body while the view model is loading.
    m_progress = new ProgressCircle(10);
    column->addWidget(m_progress, 1, Qt::AlignCenter);

    m_body = new QWidget;
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    body->addWidget(DialogParts::fieldLabel(QStringLiteral("Title")));
    m_title = formFields::textField(QStringLiteral("Review title"));
    m_title->setObjectName(QStringLiteral("titleField"));
    // The first focus and the first click select the whole default title.
    m_title->installEventFilter(this);
    body->addWidget(m_title);
    m_codeAuthor = new QCheckBox(QStringLiteral("I am the code author"));
    body->addWidget(m_codeAuthor);

    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("tabBox"));
    box->setFrameShape(QFrame::StyledPanel);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(1, 1, 1, 1);
    boxLayout->setSpacing(0);
    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    int index = 0;
    for (const QString &name : {QStringLiteral("Commits"), QStringLiteral("Reviewers"), QStringLiteral("Agents")}) {
        auto *button = new QPushButton(name);
        button->setFlat(true);
        button->setAutoDefault(false);
        button->setAutoFillBackground(true);
        button->setMinimumHeight(30);
        // Each button captures its index, 0 to 2, which matches the order the tabs are added to
        // the stack.
        connect(button, &QPushButton::clicked, m_viewModel, [this, index] { m_viewModel->setSelectedTab(index); });
        tabRow->addWidget(button, 1);
        m_tabButtons.append(button);
        ++index;
    }
    boxLayout->addLayout(tabRow);
    m_tabs = new QStackedWidget;
    m_commitsTab = new CreateReviewCommitsTab(m_viewModel);
    m_peopleTab = new CreateReviewPeopleTab(m_viewModel);
    m_agentsTab = new CreateReviewAgentsTab(m_viewModel);
    m_tabs->addWidget(m_commitsTab);
    m_tabs->addWidget(m_peopleTab);
    m_tabs->addWidget(m_agentsTab);
    m_tabs->setMinimumHeight(320);
    boxLayout->addWidget(m_tabs, 1);
    body->addWidget(box, 1);
    column->addWidget(m_body, 1);

    m_create = new BusyButton(QStringLiteral("Create"));
    m_create->setObjectName(QStringLiteral("createButton"));
    // addDialogButtons lays out Cancel beside Create and returns the Cancel button.
    m_cancel = addDialogButtons(column, m_create);
    connect(m_cancel, &QPushButton::clicked, this, &CreateReviewDialog::reject);
    // onCreate runs detached. Cancel stays usable and can close the dialog while it waits.
    connect(m_create, &QPushButton::clicked, this,
            [this] { startDetached(onCreate(), QStringLiteral("Creating a review"), log()); });
    connect(m_title, &QLineEdit::textEdited, m_viewModel, &CreateReviewViewModel::setTitle);
    connect(m_codeAuthor, &QCheckBox::toggled, m_viewModel, &CreateReviewViewModel::setCodeAuthor);
    connect(m_viewModel, &BaseViewModel::changed, this, &CreateReviewDialog::render);
    // A theme change re-renders so the tab button palettes take the new colours.
    MacosTheme::follow(this, [this](const MacosThemeData &) { render(); });
    render();
    // Loading starts after the first render has set up the widgets.
    startDetached(m_viewModel->loadData(), QStringLiteral("Loading the review's choices"), log());
}

bool CreateReviewDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title) {
        // The whole default title is selected when it first has the focus (the dialog opens on
        // it) and again by the first click into it, so typing replaces it; once the user has
        // typed or clicked, the title and its cursor are theirs.
        const QEvent::Type type = event->type();
        if (type == QEvent::FocusIn || type == QEvent::MouseButtonRelease) {
            // After the click has placed the cursor.
            QTimer::singleShot(0, m_title, [title = m_title] { title->selectAll(); });
        }
        // FocusIn alone does not remove the filter, so focusing in again without clicking or
        // typing selects all again.
        if (type == QEvent::MouseButtonRelease || type == QEvent::KeyPress)
            m_title->removeEventFilter(this);
    }
    return TitledCardDialog::eventFilter(watched, event);
}

void CreateReviewDialog::render()
{
    const CreateReviewViewModel &vm = *m_viewModel;
    const MacosThemeData &theme = MacosTheme::of(this);
    const bool loading = vm.isLoading();
    // True only on the render where loading has just finished and the body is still hidden, so the
    // first field gets focus once.
    const bool fieldsAppear = !loading && m_body->isHidden();
    m_progress->setVisible(loading);
    m_body->setVisible(!loading);
    if (m_title->text() != vm.title())
        m_title->setText(vm.title());
    {
        // Keeps setChecked from calling setCodeAuthor back.
        const QSignalBlocker quiet(m_codeAuthor);
        m_codeAuthor->setChecked(vm.isCodeAuthor());
    }
    // The selected tab button gets a demi-bold font and the selected-tile colours. The others get
    // the normal weight and the canvas colours.
    for (int i = 0; i < m_tabButtons.size(); ++i) {
        QPushButton *button = m_tabButtons[i];
        const bool selected = i == vm.selectedTab();
        QFont font = theme.typography.body;
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        button->setFont(font);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, selected ? theme.primaryColor : theme.labelColor);
        palette.setColor(QPalette::Button, selected ? theme.listTileSelectedColor : theme.canvasColor);
        button->setPalette(palette);
    }
    m_tabs->setCurrentIndex(vm.selectedTab());
    // All three tabs render on every change, not only the visible one.
    m_commitsTab->render();
    m_peopleTab->render();
    m_agentsTab->render();
    m_create->setBusy(vm.isCreating());
    m_create->setEnabled(vm.canCreate());
    relayout();
    // The fields come after the loads: typing goes into the title then.
    if (fieldsAppear && isVisible())
        focusFirstField();
}

QCoro::Task<> CreateReviewDialog::onCreate()
{
    // The dialog can be closed and destroyed while create is awaited. The guarded pointer detects
    // that before any member is touched.
    QPointer<CreateReviewDialog> self(this);
    QCoro::Task<ParseReviewPtr> creating = m_viewModel->create();
    const ParseReviewPtr review = co_await std::move(creating);
    // A null review leaves the dialog open with no result.
    if (!self || !review)
        co_return;
    m_result = AddReviewResult{review};
    accept();
}

QCoro::Task<std::optional<AddReviewResult>>
showAddReviewDialog(QWidget *parent, ParseService &parse, GitApiService &git, NotificationService &notifications,
                    std::optional<Account> account, ParseRepositoryPtr parseRepository, Repository repository)
{
    // The view model's operations are bound to the given services and repository. The dialog's
    // parent is parent.
    auto *dialog = new CreateReviewDialog(
        CreateReviewViewModel::operationsFor(parse, git, notifications, account, repository, parseRepository), parent);
    std::optional<AddReviewResult> result = co_await TitledCardDialog::showForResult(dialog);
    co_return result;
}
