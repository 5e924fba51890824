#pragma once

#include "core/viewmodels/review_cards.h"

#include "mac/ui/views/review/review_card_frame.h"

class MarkdownView;
class QToolButton;

// One comment or defect of the comments tab, on a rounded grey card. The trash button in the
// top right corner shows while the pointer is over a card the user may delete.
class AnnotationCard : public ReviewCardFrame {
    Q_OBJECT
public:
    using Content = CommentCardContent;

    explicit AnnotationCard(Content content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    // The same card shows an edited comment: its hover and the other cards stay.
    void setContent(Content content);
    bool isHovered() const { return m_hovered; }
    // A card shown for another comment starts without the pointer over it.
    void clearHover() { setHovered(false); }
    QToolButton *deleteButton() const { return m_delete; }
    MarkdownView *bodyView() const { return m_body; }

Q_SIGNALS:
    void deleteRequested(const QString &annotationId);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void build();
    void setHovered(bool hovered);

    Content m_content;
    bool m_hovered = false;
    QWidget *m_inner = nullptr;
    QToolButton *m_delete = nullptr;
    MarkdownView *m_body = nullptr;
};
