/*
 * Builds the reviewer tab from the view model's repository users and keeps its widgets in step
 * with that view model. The constructor makes both an empty-state label and a scroll area for
 * rows, and render() shows one or the other. render() builds the rows on its first call after
 * loading ends, then copies each user's tick and role from the view model onto the widgets.
 * Ticking a box or choosing a role writes straight back to the view model, so render() blocks
 * widget signals while it copies state.
 */
#include "mac/ui/dialogs/create_review_people_tab.h"

#include "core/viewmodels/create_review_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

CreateReviewPeopleTab::CreateReviewPeopleTab(CreateReviewViewModel *viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_empty = DialogParts::label(QStringLiteral("No reviewers available"), MacosTheme::of(this).typography.body,
                                 &MacosThemeData::secondaryLabelColor);
    m_empty->setObjectName(QStringLiteral("noReviewers"));
    m_empty->setAlignment(Qt::AlignCenter);
    outer->addWidget(m_empty, 1);
    auto *scroll = m_scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("reviewerScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    m_rowsLayout = new QVBoxLayout(inner);
    m_rowsLayout->setContentsMargins(12, 12, 12, 12);
    m_rowsLayout->setSpacing(6);
    // The trailing stretch keeps the rows packed at the top; build() inserts each row just before
    // it, at count() - 1.
    m_rowsLayout->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
}

void CreateReviewPeopleTab::build()
{
    // Set before the loop, so build() runs at most once even when it yields no rows; users that
    // appear in the view model later get no row.
    m_built = true;
    for (const auto &candidate : m_viewModel->repositoryUsers()) {
        const KorvalenUserPtr user = candidate ? candidate->user() : KorvalenUserPtr();
        // A row without a user shows nothing.
        if (!user)
            continue;
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        // The name goes through buttonText so an "&" in it shows as typed. The role menu stays
        // null until the row is first ticked, and the layout is kept so addRoleBox can append to
        // it.
        Row row{user, new QCheckBox(DialogParts::buttonText(CreateReviewViewModel::nameOf(user))), nullptr, layout};
        row.box->setFont(MacosTheme::of(this).typography.body);
        layout->addWidget(row.box, 1);
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, line);
        // The box only reports to the view model; the tab's widgets change only in render().
        connect(row.box, &QCheckBox::toggled, m_viewModel,
                [this, user](bool ticked) { m_viewModel->setReviewerTicked(user, ticked); });
        m_rows.append(row);
    }
}

void CreateReviewPeopleTab::addRoleBox(Row &row)
{
    // Made when the row is first ticked: only a ticked row shows its role, and a repository
    // with many people built a menu for each of them that nobody saw.
    auto *combo = new QComboBox;
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row.line->addWidget(combo);
    const KorvalenUserPtr user = row.user;
    // The item data holds the role as an int, turned back into a ReviewUserRole here. activated
    // fires for the user's choices only, not for setCurrentIndex in render().
    connect(combo, &QComboBox::activated, m_viewModel, [this, user, combo](int index) {
        m_viewModel->setReviewerRole(user, static_cast<ReviewUserRole>(combo->itemData(index).toInt()));
    });
    row.role = combo;
}

void CreateReviewPeopleTab::render()
{
    const CreateReviewViewModel &vm = *m_viewModel;
    // While the view model is loading no rows exist, so the empty label may show until a later
    // render().
    if (!m_built && !vm.isLoading())
        build();
    // Emptiness is judged on the raw candidate list, so candidates without a user still hide the
    // label even though they add no row.
    const bool empty = vm.repositoryUsers().isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    const QList<ReviewUserRole> roles = vm.availableRoles();
    for (Row &row : m_rows) {
        const std::optional<ReviewUserRole> role = vm.roleOf(row.user);
        // The menu is made the first time the view model gives this user a role, and kept after
        // that, only hidden when the row is unticked.
        if (role && !row.role)
            addRoleBox(row);
        // Without the blocker, setChecked would fire toggled and write the same state back into
        // the view model.
        const QSignalBlocker quietBox(row.box);
        row.box->setChecked(role.has_value());
        if (!row.role)
            continue;
        const QSignalBlocker quietRole(row.role);
        row.role->setVisible(role.has_value());
        // The menu is refilled only when its item count differs from the number of available
        // roles; a new menu has 0 items, so with 3 roles it gets filled on its first pass.
        if (row.role->count() != roles.size()) {
            row.role->clear();
            for (ReviewUserRole choice : roles)
                row.role->addItem(CreateReviewViewModel::roleLabel(choice), static_cast<int>(choice));
        }
        // findData gives -1 for a role the menu does not list, which leaves no item selected.
        if (role)
            row.role->setCurrentIndex(row.role->findData(static_cast<int>(*role)));
    }
}
