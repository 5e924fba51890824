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
    : QWidget(parent), m_viewModel(viewModel)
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
    m_rowsLayout->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
}

void CreateReviewPeopleTab::build()
{
    m_built = true;
    for (const auto &candidate : m_viewModel->repositoryUsers()) {
        const KorvalenUserPtr user = candidate ? candidate->user() : KorvalenUserPtr();
        // A row without a user shows nothing.
        if (!user)
            continue;
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        Row row{user, new QCheckBox(DialogParts::buttonText(CreateReviewViewModel::nameOf(user))), new QComboBox};
        row.box->setFont(MacosTheme::of(this).typography.body);
        row.role->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        layout->addWidget(row.box, 1);
        layout->addWidget(row.role);
        m_rowsLayout->insertWidget(m_rowsLayout->count() - 1, line);
        connect(row.box, &QCheckBox::toggled, m_viewModel,
                [this, user](bool ticked) { m_viewModel->setReviewerTicked(user, ticked); });
        QComboBox *combo = row.role;
        connect(combo, &QComboBox::activated, m_viewModel, [this, user, combo](int index) {
            m_viewModel->setReviewerRole(user, static_cast<ReviewUserRole>(combo->itemData(index).toInt()));
        });
        m_rows.append(row);
    }
}

void CreateReviewPeopleTab::render()
{
    const CreateReviewViewModel &vm = *m_viewModel;
    if (!m_built && !vm.isLoading())
        build();
    const bool empty = vm.repositoryUsers().isEmpty();
    m_empty->setVisible(empty);
    m_scroll->setVisible(!empty);
    const QList<ReviewUserRole> roles = vm.availableRoles();
    for (const Row &row : std::as_const(m_rows)) {
        const std::optional<ReviewUserRole> role = vm.roleOf(row.user);
        const QSignalBlocker quietBox(row.box);
        const QSignalBlocker quietRole(row.role);
        row.box->setChecked(role.has_value());
        row.role->setVisible(role.has_value());
        if (row.role->count() != roles.size()) {
            row.role->clear();
            for (ReviewUserRole choice : roles)
                row.role->addItem(CreateReviewViewModel::roleLabel(choice), static_cast<int>(choice));
        }
        if (role)
            row.role->setCurrentIndex(row.role->findData(static_cast<int>(*role)));
    }
}
