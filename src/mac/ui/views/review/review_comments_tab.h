#pragma once

#include "mac/ui/views/review/annotation_card.h"

#include <QWidget>
#include <optional>

class EmptyStatePage;
class ErrorBanner;
class ProgressCircle;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

// The comments and defects of the selected review, with the comment box under them. What is
// typed stays through every update of the list and is cleared only by a post that succeeded.
class ReviewCommentsTab : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QList<AnnotationCard::Content> cards;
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

    QString text() const;
    void clearText();
    void scrollToEnd();

    QPlainTextEdit *field() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    ProgressCircle *postingCircle() const { return m_posting; }
    QWidget *inputArea() const { return m_input; }
    QLabel *postErrorLabel() const { return m_postError; }
    ErrorBanner *deleteBanner() const { return m_deleteBanner; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    QWidget *currentPage() const;
    QList<AnnotationCard *> cards() const;

Q_SIGNALS:
    // The trimmed text is not blank.
    void sendRequested(const QString &text);
    void deleteRequested(const QString &annotationId);
    void deleteBannerClosed();
    // The cards shown are the content's (after setContent changed them).
    void cardsUpdated();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AnnotationCard *cardAt(int index) const;
    void updateCards();
    void send();

    Content m_content;
    bool m_built = false;
    QStackedLayout *m_stack;
    EmptyStatePage *m_empty;
    QWidget *m_listPage;
    ErrorBanner *m_deleteBanner;
    QScrollArea *m_scroll;
    QVBoxLayout *m_cardsLayout;
    QWidget *m_input;
    QLabel *m_postError;
    QPlainTextEdit *m_field;
    QToolButton *m_send;
    ProgressCircle *m_posting;
};
