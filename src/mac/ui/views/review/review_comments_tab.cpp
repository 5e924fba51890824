/*
 * Builds a comments tab that stacks an empty-state page over a list page, with a comment box
 * beneath the stack. The list page holds a delete-error banner above an AnnotationListView.
 * setList attaches a model and keeps the visible page in step with its row count, while setContent
 * drives the banner, the box's visibility and the posting state. Sending goes through send(),
 * reached by the send button or by Return in the field, and only emits sendRequested; the owner
 * reports the outcome through later setContent calls and clears the text itself.
 */
#include "mac/ui/views/review/review_comments_tab.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/error_banner.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int kStateIcon = 48;
constexpr int kStateGap = 8;
constexpr int kSendIcon = 20;
constexpr int kFieldHeight = 64;
} // namespace

ReviewCommentsTab::ReviewCommentsTab(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_stack = new QStackedLayout;
    m_empty = new EmptyStatePage(DiffIconShape::chatBubbles, kStateIcon, kStateGap, QStringLiteral("No comments"));
    m_listPage = new QWidget;
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_deleteBanner = new ErrorBanner(QStringLiteral("Failed to delete comment"),
                                     QStringLiteral("You may not have permission to delete this comment."));
    auto *bannerBox = new QVBoxLayout;
    bannerBox->setContentsMargins(16, 12, 16, 0);
    bannerBox->addWidget(m_deleteBanner);
    listLayout->addLayout(bannerBox);
    m_list = new AnnotationListView;
    listLayout->addWidget(m_list, 1);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_listPage);
    column->addLayout(m_stack, 1);

    m_input = new QWidget;
    auto *inputColumn = new QVBoxLayout(m_input);
    inputColumn->setContentsMargins(0, 0, 0, 0);
    inputColumn->setSpacing(0);
    inputColumn->addWidget(new SeparatorLine);
    auto *inputBox = new QVBoxLayout;
    inputBox->setContentsMargins(16, 10, 16, 12);
    inputBox->setSpacing(6);
    m_postError = DialogParts::label(QString(), MacosTheme::of(this).typography.callout, &MacosThemeData::systemRed);
    m_postError->setObjectName(QStringLiteral("postError"));
    m_postError->setWordWrap(true);
    m_postError->hide();
    inputBox->addWidget(m_postError);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QPlainTextEdit;
    m_field->setPlaceholderText(QStringLiteral("Add a comment..."));
    m_field->setFixedHeight(kFieldHeight);
    m_field->setTabChangesFocus(true);
    // The tab filters the field's key presses so that Return can send instead of inserting a
    // newline.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_send = new QToolButton;
    m_send->setAutoRaise(true);
    m_send->setToolTip(QStringLiteral("Send"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setIconSize(QSize(kSendIcon, kSendIcon));
    MacosTheme::follow(m_send, [this](const MacosThemeData &theme) {
        m_send->setIcon(QIcon(
            DiffIcon::pixmap(DiffIconShape::paperPlane, kSendIcon, theme.primaryColor, m_send->devicePixelRatioF())));
    });
    // Takes the send button's place while a post is in flight.
    m_posting = new ProgressCircle(16);
    m_posting->hide();
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addWidget(m_posting, 0, Qt::AlignVCenter);
    inputBox->addLayout(row);
    inputColumn->addLayout(inputBox);
    column->addWidget(m_input);

    connect(m_send, &QToolButton::clicked, this, &ReviewCommentsTab::send);
    connect(m_deleteBanner, &ErrorBanner::closeRequested, this, &ReviewCommentsTab::deleteBannerClosed);
    connect(m_list, &AnnotationListView::deleteRequested, this, &ReviewCommentsTab::deleteRequested);
    // Applies the default Content, so the tab starts on the empty page with the comment box hidden
    // because canAdd is false.
    setContent({});
}

QString ReviewCommentsTab::text() const
{
    return m_field->toPlainText();
}

void ReviewCommentsTab::clearText()
{
    m_field->clear();
}

QWidget *ReviewCommentsTab::currentPage() const
{
    return m_stack->currentWidget();
}

void ReviewCommentsTab::setList(QAbstractItemModel *model, AnnotationListView::Describe describe)
{
    // Drops every connection from the previous model to this tab, so its row changes no longer
    // switch pages.
    if (QAbstractItemModel *before = m_list->model())
        disconnect(before, nullptr, this, nullptr);
    m_list->setModel(model, std::move(describe));
    if (model) {
        // Any insertion, removal or reset may cross between zero rows and some rows, so each one
        // rechecks the page.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, signal, this, &ReviewCommentsTab::showPage);
        connect(model, &QAbstractItemModel::modelReset, this, &ReviewCommentsTab::showPage);
    }
    showPage();
}

void ReviewCommentsTab::showPage()
{
    const bool none = !m_list->model() || m_list->model()->rowCount() == 0;
    // A failed delete shows the list page even with no rows, because the error banner lives on
    // that page.
    m_stack->setCurrentWidget(none && !m_content.deleteFailed ? static_cast<QWidget *>(m_empty) : m_listPage);
}

void ReviewCommentsTab::setContent(Content content)
{
    // The field's text is not touched here, so typed text survives every update.
    m_content = std::move(content);
    showPage();
    m_deleteBanner->setVisible(m_content.deleteFailed);
    m_input->setVisible(m_content.canAdd);
    // While posting, the field is disabled and the spinner replaces the send button.
    m_field->setEnabled(!m_content.posting);
    m_send->setVisible(!m_content.posting);
    m_posting->setVisible(m_content.posting);
    m_postError->setVisible(m_content.postError.has_value());
    // An absent error clears the label's text as well as hiding it.
    m_postError->setText(m_content.postError.value_or(QString()));
}

void ReviewCommentsTab::scrollToEnd()
{
    m_list->scrollToEnd();
}

void ReviewCommentsTab::send()
{
    // Ignores a send while one is posting, and text that is only whitespace; the text emitted is
    // the untrimmed field content.
    if (m_content.posting || m_field->toPlainText().trimmed().isEmpty())
        return;
    Q_EMIT sendRequested(m_field->toPlainText());
}

bool ReviewCommentsTab::eventFilter(QObject *watched, QEvent *event)
{
    // Return sends; Shift+Return starts a new line.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter counts as Return. The press is consumed even when send() declines, so a
        // plain Return never inserts a newline.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
