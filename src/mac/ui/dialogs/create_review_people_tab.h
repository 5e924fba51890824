#pragma once

#include "core/models/korvalen_user.h"

#include <QList>
#include <QWidget>

class CreateReviewViewModel;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The Reviewers tab of the create-review dialog: the other people of the repository, each
// with a tick and, once ticked, a role.
class CreateReviewPeopleTab : public QWidget {
    Q_OBJECT
public:
    explicit CreateReviewPeopleTab(CreateReviewViewModel *viewModel, QWidget *parent = nullptr);

    void render();

    QLabel *emptyLabel() const { return m_empty; }
    // One per candidate with a user, in the list's order. The role menu is made when the row
    // is first ticked.
    struct Row {
        KorvalenUserPtr user;
        QCheckBox *box = nullptr;
        QComboBox *role = nullptr;
        QHBoxLayout *line = nullptr;
    };
    const QList<Row> &rows() const { return m_rows; }

private:
    void build();
    void addRoleBox(Row &row);

    CreateReviewViewModel *m_viewModel;
    QLabel *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsLayout;
    QList<Row> m_rows;
    bool m_built = false;
};
