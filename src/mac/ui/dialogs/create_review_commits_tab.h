#pragma once

#include <QStringList>
#include <QWidget>

class CreateReviewViewModel;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QRadioButton;

// The Commits tab of the create-review dialog: the source (one pull request or commits of
// the history), the filter shared by both, and the filtered list with its searching or
// no-match row.
class CreateReviewCommitsTab : public QWidget {
    Q_OBJECT
public:
    explicit CreateReviewCommitsTab(CreateReviewViewModel *viewModel, QWidget *parent = nullptr);

    void render();

    QRadioButton *commitsButton() const { return m_commits; }
    QLineEdit *filterField() const { return m_filter; }
    QAction *clearAction() const { return m_clear; }
    QLabel *listLabel() const { return m_listLabel; }
    QListWidget *list() const { return m_list; }
    // The searching or no-match row, or null.
    QListWidgetItem *footerItem() const { return m_footer; }
    QString footerText() const;

private:
    void rebuildRows();
    void onItemClicked(QListWidgetItem *item);
    void onItemChanged(QListWidgetItem *item);

    CreateReviewViewModel *m_viewModel;
    QRadioButton *m_pullRequest;
    QRadioButton *m_commits;
    QLineEdit *m_filter;
    QAction *m_clear;
    QLabel *m_listLabel;
    QListWidget *m_list;
    QListWidgetItem *m_footer = nullptr;
    // What the rows were built from: the source, the keys shown and the footer.
    QStringList m_shown;
};
