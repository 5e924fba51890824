/*
 * Builds a checkbox for each criterion, a star bar and a rating text, and keeps them in step with
 * an AddRatingViewModel. Toggling box i calls setTicked(i), and each changed signal reruns render,
 * which copies tick state back onto the boxes and shows the rating as stars and as "n/5". Submit
 * stores the view model's rating and accepts.
 */
#include "mac/ui/dialogs/add_rating_dialog.h"

#include "core/viewmodels/add_rating_view_model.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_buttons.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/star_rating_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AddRatingDialog::AddRatingDialog(QWidget *parent)
    : TitledCardDialog(QStringLiteral("Rate Code Quality"), kMaxWidth, parent)
    , m_viewModel(new AddRatingViewModel(this))
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    QVBoxLayout *column = content();
    column->addWidget(DialogParts::label(QStringLiteral("Select the criteria that the code meets:"), type.body,
                                         &MacosThemeData::labelColor));
    column->addSpacing(4);
    const auto &criteria = m_viewModel->criteria();
    for (int i = 0; i < criteria.size(); ++i) {
        auto *box = new QCheckBox(criteria[i].name);
        box->setFont(type.body);
        // The index is captured by value, so box i is tied to criteria[i]; m_boxes keeps the same
        // order, and render relies on it.
        connect(box, &QCheckBox::toggled, m_viewModel, [this, i](bool ticked) { m_viewModel->setTicked(i, ticked); });
        m_boxes.append(box);
        column->addWidget(box);
    }
    column->addSpacing(8);
    auto *ratingRow = new QHBoxLayout;
    ratingRow->setSpacing(0);
    ratingRow->addWidget(DialogParts::label(QStringLiteral("Rating: "), type.body, &MacosThemeData::labelColor));
    m_stars = new StarRatingBar(AddRatingViewModel::kMaxRating, 24);
    ratingRow->addWidget(m_stars);
    ratingRow->addSpacing(8);
    m_ratingText = DialogParts::label(QString(), type.body, &MacosThemeData::secondaryLabelColor);
    m_ratingText->setObjectName(QStringLiteral("ratingText"));
    ratingRow->addWidget(m_ratingText);
    ratingRow->addStretch();
    column->addLayout(ratingRow);

    m_submit = new QPushButton(QStringLiteral("Submit"));
    m_submit->setObjectName(QStringLiteral("submitButton"));
    m_cancel = addDialogButtons(column, m_submit);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Submit always accepts, including with a rating of 0.
    connect(m_submit, &QPushButton::clicked, this, [this] {
        m_result = m_viewModel->rating();
        accept();
    });
    connect(m_viewModel, &BaseViewModel::changed, this, &AddRatingDialog::render);
    render();
}

void AddRatingDialog::render()
{
    const int rating = m_viewModel->rating();
    const auto &criteria = m_viewModel->criteria();
    // The loop stops at the shorter of the two lists; a box is set only when it differs, so
    // writing a tick back does not start another toggled → setTicked round trip.
    for (int i = 0; i < criteria.size() && i < m_boxes.size(); ++i) {
        if (m_boxes[i]->isChecked() != criteria[i].ticked)
            m_boxes[i]->setChecked(criteria[i].ticked);
    }
    m_stars->setRating(rating);
    // With three boxes ticked, the rating is 3 and the text reads "3/5".
    m_ratingText->setText(QString::number(rating) + QStringLiteral("/5"));
}

QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *parent)
{
    // The dialog is parented to `parent`, and showForResult gives the rating, or none when the
    // dialog was cancelled or closed.
    auto *dialog = new AddRatingDialog(parent);
    std::optional<int> rating = co_await TitledCardDialog::showForResult(dialog);
    co_return rating;
}
