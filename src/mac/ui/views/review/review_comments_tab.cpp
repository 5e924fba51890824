#include "mac/ui/views/review/review_comments_tab.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/views/review/error_banner.h"
#include "mac/ui/widgets/diff_icon.h"
#include "mac/ui/widgets/empty_state_page.h"
#include "mac/ui/widgets/progress_circle.h"
#include "mac/ui/widgets/separator_line.h"

#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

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
    // Cards are matched by the annotation they show, so a comment that arrives, goes or is
    // edited touches only its own card: the others stay the same widgets, with their hover and
    // selected text, and stay where they are in the layout. Cards without an id (none come
    // from the backend) are matched by their whole content.
    QHash<QString, AnnotationCard *> byId;
    QList<AnnotationCard *> withoutId;
    const int shown = m_cardsLayout->count() - 1;
    for (int i = 0; i < shown; ++i) {
        if (auto *card = cardAt(i)) {
            if (card->content().id.isEmpty() || byId.contains(card->content().id))
                withoutId.append(card);
            else
                byId.insert(card->content().id, card);
        }
    }
    QList<AnnotationCard *> wanted;
    wanted.reserve(m_content.cards.size());
    for (const AnnotationCard::Content &content : std::as_const(m_content.cards)) {
        AnnotationCard *card = content.id.isEmpty() ? nullptr : byId.take(content.id);
        if (!card) {
            const auto same = std::find_if(withoutId.begin(), withoutId.end(),
                                           [&](const AnnotationCard *spare) { return spare->content() == content; });
            if (same != withoutId.end()) {
                card = *same;
                withoutId.erase(same);
            }
        }
        if (card) {
            card->setContent(content);
        } else {
            card = new AnnotationCard(content);
            connect(card, &AnnotationCard::deleteRequested, this, &ReviewCommentsTab::deleteRequested);
        }
        wanted.append(card);
    }
    for (AnnotationCard *gone : std::as_const(withoutId) + byId.values()) {
        m_cardsLayout->removeWidget(gone);
        // Out of the layout it would stay painted where it was until it is deleted.
        gone->hide();
        gone->deleteLater();
    }
    // What is left in the layout is in the list's order already unless the order itself
    // changed; only a card out of place (new, or moved) is taken out and put back.
    for (int i = 0; i < int(wanted.size()); ++i) {
        AnnotationCard *card = wanted.at(i);
        if (cardAt(i) == card)
            continue;
        if (m_cardsLayout->indexOf(card) >= 0)
            m_cardsLayout->removeWidget(card);
        m_cardsLayout->insertWidget(i, card);
    }
    Q_EMIT cardsUpdated();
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
