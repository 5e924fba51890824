#pragma once

#include "core/viewmodels/review_badges.h"

#include <QWidget>
#include <optional>

class EmptyStatePage;
class ErrorBanner;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class QScrollArea;

// The left column of the Reviews pane: the title with "Create Review" and "Refresh", and the
// list of reviews, or its loading, error or empty state.
class ReviewListPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 256;

    struct Row {
        QString id;
        QString title;
        QString subtitle;
        Badge state;
        std::optional<double> rating;
        bool selected = false;
        friend bool operator==(const Row &, const Row &) = default;
    };
    struct Content {
        bool loading = false;
        bool failed = false;
        QList<Row> rows;
        bool deleteFailed = false;
        friend bool operator==(const Content &, const Content &) = default;
    };

    explicit ReviewListPanel(QWidget *parent = nullptr);

    void setContent(Content content);
    const Content &content() const { return m_content; }

    QToolButton *createButton() const { return m_create; }
    QToolButton *refreshButton() const { return m_refresh; }
    // The page shown: the progress circle, an empty or error state, or the list.
    QWidget *currentPage() const;
    QWidget *loadingPage() const { return m_loading; }
    EmptyStatePage *emptyPage() const { return m_empty; }
    QWidget *listPage() const { return m_listPage; }
    ErrorBanner *deleteBanner() const { return m_deleteBanner; }
    // The row widgets in list order.
    QList<QWidget *> rowWidgets() const;

Q_SIGNALS:
    void createRequested();
    void refreshRequested();
    void rowTapped(const QString &reviewId);
    void deleteBannerClosed();

private:
    void rebuildRows();

    Content m_content;
    QToolButton *m_create;
    QToolButton *m_refresh;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    EmptyStatePage *m_error;
    EmptyStatePage *m_empty;
    QWidget *m_listPage;
    ErrorBanner *m_deleteBanner;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
};
