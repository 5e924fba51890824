#pragma once

#include "mac/ui/views/review/annotation_list_view.h"

#include <QWidget>
#include <optional>

class EmptyStatePage;
class ErrorBanner;
class ProgressCircle;
class QLabel;
class QAbstractItemModel;
class QPlainTextEdit;
class QStackedLayout;
class QToolButton;

// The comments and defects of the selected review, with the comment box under them. What is
// typed stays through every update of the list and is cleared only by a post that succeeded.
class ReviewCommentsTab : public QWidget {
    Q_OBJECT
public:
    struct Content {
        bool deleteFailed = false;
        bool canAdd = false;
        bool posting = false;
        // Why the last post failed; shown above the box.
        std::optional<QString> postError;
        friend bool operator==(const Content &, const Content &) = default;
    };

    explicit ReviewCommentsTab(QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }
    // The comments: one row of the model each, drawn as describe() tells.
    void setList(QAbstractItemModel *model, AnnotationListView::Describe describe);

    QString text() const;
    void clearText();
    void scrollToEnd();

    QPlainTextEdit *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    QWidget *inputArea() const { return m_input; }
    QLabel *postErrorLabel() const { return m_postError; }
    ErrorBanner *deleteBanner() const { return m_deleteBanner; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    QWidget *currentPage() const;
    AnnotationListView *list() const { return m_list; }
    // The cards in view, top to bottom.
    QList<AnnotationCard *> cards() const { return m_list->cards(); }

Q_SIGNALS:
    // The trimmed text is not blank.
    void sendRequested(const QString &text);
    void deleteRequested(const QString &annotationId);
    void deleteBannerClosed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPage();
    void send();

    Content m_content;
    QStackedLayout *m_stack;
    EmptyStatePage *m_empty;
    QWidget *m_listPage;
    ErrorBanner *m_deleteBanner;
    AnnotationListView *m_list;
    QWidget *m_input;
    QLabel *m_postError;
    QPlainTextEdit *m_field;
    QToolButton *m_send;
    ProgressCircle *m_posting;
};
