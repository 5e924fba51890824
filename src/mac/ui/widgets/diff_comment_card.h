#pragma once

#include "core/models/comment.h"
#include "mac/ui/common/macos_theme_data.h"

#include <QImage>
#include <QTextLayout>

#include <memory>

class QPainter;

// One comment card of the diff panel, laid out for one width: a coloured left edge (blue for a
// comment, red for a defect), a top row of the defect mark, the author's avatar, name and the
// comment's age, and the body below as plain text wrapped to the width. Painted, not a widget:
// a large diff carries a thousand of them.
class DiffCommentCard {
public:
    static constexpr int kPadding = 12;
    static constexpr int kEdge = 3;
    static constexpr int kAvatarRadius = 12;
    static constexpr int kTopRowHeight = 2 * kAvatarRadius;
    static constexpr int kBodyGap = 8;
    static constexpr int kDefectIconSize = 14;
    static constexpr int kPersonIconSize = 12;
    static constexpr int kMinimumWidth = 160;

    DiffCommentCard(const Comment &comment, int width, const MacosThemeData &theme);

    // The height from the body's length alone, without laying it out: cards are laid out when
    // they come into view, and until then take this room.
    static int estimatedHeight(const Comment &comment, int width, const MacosThemeData &theme);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // `avatar` null shows the person symbol; `age` empty shows none.
    void paint(QPainter *painter, QPoint topLeft, const MacosThemeData &theme, const QImage &avatar,
               const QString &age) const;

    static QFont nameFont(const MacosThemeData &theme);

private:
    static int heightFor(qreal bodyHeight);

    Comment m_comment;
    int m_width;
    int m_height = 0;
    std::unique_ptr<QTextLayout> m_body;
};
