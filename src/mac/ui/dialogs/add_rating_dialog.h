#pragma once

#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QList>
#include <optional>

class AddRatingViewModel;
class QCheckBox;
class QLabel;
class QPushButton;
class StarRatingBar;

// Asks which of five quality criteria the code meets; answers with their number, 0 to 5.
class AddRatingDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 400;

    explicit AddRatingDialog(QWidget *parent = nullptr);

    AddRatingViewModel *viewModel() const { return m_viewModel; }
    // The rating once Submit was pressed.
    const std::optional<int> &result() const { return m_result; }

    const QList<QCheckBox *> &criterionBoxes() const { return m_boxes; }
    StarRatingBar *stars() const { return m_stars; }
    QLabel *ratingText() const { return m_ratingText; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void render();

    AddRatingViewModel *m_viewModel;
    std::optional<int> m_result;
    QList<QCheckBox *> m_boxes;
    StarRatingBar *m_stars;
    QLabel *m_ratingText;
    QPushButton *m_submit;
    QPushButton *m_cancel;
};

// Opens the dialog modally over `parent`; the rating, or none when it was cancelled or closed.
QCoro::Task<std::optional<int>> showAddRatingDialog(QWidget *parent);
