#include "mac/ui/views/review/review_comments_tab.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/error_banner.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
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
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *cards = new QWidget;
    m_cardsLayout = new QVBoxLayout(cards);
    m_cardsLayout->setContentsMargins(16, 12, 16, 12);
    m_cardsLayout->setSpacing(8);
    m_cardsLayout->addStretch();
    m_scroll->setWidget(cards);
    listLayout->addWidget(m_scroll, 1);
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
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    m_send = new QToolButton;
    m_send->setAutoRaise(true);
    m_send->setToolTip(QStringLiteral("Send"));
    m_send->setAccessibleName(QStringLiteral("Send"));
    m_send->setIconSize(QSize(kSendIcon, kSendIcon));
    MacosTheme::follow(m_send, [this](const MacosThemeData &theme) {
        m_send->setIcon(QIcon(DiffIcon::pixmap(DiffIconShape::paperPlane, kSendIcon, theme.primaryColor,
                                               m_send->devicePixelRatioF())));
    });
    m_posting = new ProgressCircle(16);
    m_posting->hide();
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    row->addWidget(m_posting, 0, Qt::AlignVCenter);
    inputBox->addLayout(row);
    inputColumn->addLayout(inputBox);
    column->addWidget(m_input);

    connect(m_send, &QToolButton::clicked, this, &ReviewCommentsTab::send);
    connect(m_deleteBanner, &ErrorBanner::closeRequested, this, &ReviewCommentsTab::deleteBannerClosed);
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

QList<AnnotationCard *> ReviewCommentsTab::cards() const
{
    QList<AnnotationCard *> all;
    for (int i = 0; i < m_cardsLayout->count(); ++i)
        if (auto *card = qobject_cast<AnnotationCard *>(m_cardsLayout->itemAt(i)->widget()))
            all.append(card);
    return all;
}

void ReviewCommentsTab::setContent(Content content)
{
    const bool cardsChanged = !m_built || content.cards != m_content.cards;
    m_content = std::move(content);
    m_built = true;
    m_stack->setCurrentWidget(m_content.cards.isEmpty() && !m_content.deleteFailed ? static_cast<QWidget *>(m_empty)
                                                                                  : m_listPage);
    m_deleteBanner->setVisible(m_content.deleteFailed);
    m_input->setVisible(m_content.canAdd);
    m_field->setEnabled(!m_content.posting);
    m_send->setVisible(!m_content.posting);
    m_posting->setVisible(m_content.posting);
    m_postError->setVisible(m_content.postError.has_value());
    m_postError->setText(m_content.postError.value_or(QString()));
    if (cardsChanged)
        updateCards();
}

AnnotationCard *ReviewCommentsTab::cardAt(int index) const
{
    // The stretch under the cards is the layout's last item.
    return index < m_cardsLayout->count() - 1 ? qobject_cast<AnnotationCard *>(m_cardsLayout->itemAt(index)->widget())
                                              : nullptr;
}

void ReviewCommentsTab::updateCards()
{
    // A card whose content is unchanged stays, with its hover and selected text: a comment
    // that arrives adds one card instead of building every card again.
    const int wanted = int(m_content.cards.size());
    for (int i = 0; i < wanted; ++i) {
        const AnnotationCard::Content &content = m_content.cards.at(i);
        if (AnnotationCard *card = cardAt(i); card && card->content() == content)
            continue;
        AnnotationCard *card = nullptr;
        for (int later = i + 1; !card && cardAt(later); ++later) {
            if (cardAt(later)->content() == content)
                card = cardAt(later);
        }
        if (card) {
            m_cardsLayout->removeWidget(card);
        } else {
            card = new AnnotationCard(content);
            connect(card, &AnnotationCard::deleteRequested, this, &ReviewCommentsTab::deleteRequested);
        }
        m_cardsLayout->insertWidget(i, card);
    }
    while (AnnotationCard *gone = cardAt(wanted)) {
        delete m_cardsLayout->takeAt(wanted);
        // Out of the layout it would stay painted where it was until it is deleted.
        gone->hide();
        gone->deleteLater();
    }
}

void ReviewCommentsTab::scrollToEnd()
{
    // After the new card is laid out.
    QTimer::singleShot(0, m_scroll, [scroll = m_scroll] {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
}

void ReviewCommentsTab::send()
{
    if (m_content.posting || m_field->toPlainText().trimmed().isEmpty())
        return;
    Q_EMIT sendRequested(m_field->toPlainText());
}

bool ReviewCommentsTab::eventFilter(QObject *watched, QEvent *event)
{
    // Return sends; Shift+Return starts a new line.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier)) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
