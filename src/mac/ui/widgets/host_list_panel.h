#pragma once

#include "mac/ui/widgets/diff_icon.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AuthWarningBox;
class MacosListTile;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;
class StateMessage;

// The left panel of the browsing panes: a title with a "Refresh" button, an optional control
// under it, a line, and the list in its first state that applies: loading, the sign-in prompt,
// the failure, the empty list, or the rows with a trailing row while a further page loads.
// Scrolling to within 200 px of the end asks for the next page.
class HostListPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 256;
    static constexpr int kNextPageDistance = 200;
    static constexpr int kTitleLines = 2;

    struct Row {
        QString key; // tells rows apart, so an unchanged list keeps its widgets
        QString title;
        QString subtitle;
        // The leading widget; the row takes ownership.
        std::function<QWidget *()> leading;
        bool selected = false;
        std::function<void()> onTap;
    };

    enum class State { loading, signIn, failed, empty, list };

    // emptyShape: the symbol over emptyText.
    HostListPanel(const QString &title, const QString &failedText, const QString &emptyText, DiffIconShape emptyShape,
                  QWidget *parent = nullptr);

    // A control shown under the title (the branch menu); the panel takes ownership.
    void setHeaderControl(QWidget *control);
    void setRefreshEnabled(bool enabled);
    void setOnRefresh(std::function<void()> onRefresh);
    void setOnNearEnd(std::function<void()> onNearEnd);

    void showLoading();
    void showSignIn(const std::optional<QString> &message);
    void showFailed();
    void showEmpty();
    // hasMoreRow: one extra row after the rows, with a progress circle while loadingMore.
    void showRows(const QList<Row> &rows, bool hasMoreRow, bool loadingMore);

    State state() const { return m_state; }
    QToolButton *refreshButton() const { return m_refresh; }
    QList<MacosListTile *> tiles() const { return m_tiles; }
    QWidget *moreRow() const { return m_moreRow; }
    AuthWarningBox *authBox() const { return m_authBox; }
    StateMessage *emptyState() const { return m_empty; }

private:
    void onScrolled();

    QVBoxLayout *m_column;
    QToolButton *m_refresh;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_authPage;
    AuthWarningBox *m_authBox;
    StateMessage *m_failed;
    StateMessage *m_empty;
    QScrollArea *m_scroll;
    QVBoxLayout *m_rowsColumn;
    QWidget *m_moreRow;
    QWidget *m_moreCircle;
    QList<MacosListTile *> m_tiles;
    QStringList m_keys;
    State m_state = State::loading;
    std::function<void()> m_onRefresh;
    std::function<void()> m_onNearEnd;
};
