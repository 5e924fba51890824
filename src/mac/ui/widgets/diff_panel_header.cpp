/*
 * Lays out and paints the panel's header: the file's base name above its directory on the left,
 * and the addition and deletion badges, the comment pill and the view menu lined up against the
 * right edge. relayout works leftward from the right edge, placing the child controls and storing
 * the badge and title rectangles that paintEvent reads. The setters call it only when something
 * shown changed; resizes, font, palette and theme changes also call it. Menu index 0 stands for
 * the diff view and 1 for the whole-file view, both when the user picks an item and when the panel
 * sets the current one.
 */
#include "mac/ui/widgets/diff_panel_header.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/comment_pill_button.h"
#include "mac/ui/widgets/painted_view.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// Opacity of the tinted fill behind a badge; its text keeps the full colour.
constexpr qreal kBadgeFillOpacity = 0.15;
constexpr int kNameSize = 14;

} // namespace

DiffPanelHeader::DiffPanelHeader(QWidget *parent)
    : QWidget(parent)
    , m_pill(new CommentPillButton(this))
    , m_menu(new QComboBox(this))
{
    // The item order matters: index 1 is read as the whole-file view by the activated handler and
    // by setViewMenu.
    m_menu->addItem(QStringLiteral("Diff"));
    m_menu->addItem(QStringLiteral("Full Context"));
    m_menu->setFocusPolicy(Qt::NoFocus);
    // Hidden until setComments or setViewMenu shows them; relayout skips hidden controls.
    m_pill->hide();
    m_menu->hide();
    // On a theme change the menu takes the callout font, which changes its size hint, so the
    // controls are placed again.
    MacosTheme::follow(this, [this](const MacosThemeData &theme) {
        m_menu->setFont(theme.typography.callout);
        relayout();
    });
    connect(m_pill, &CommentPillButton::clicked, this, &DiffPanelHeader::pillClicked);
    // QComboBox emits activated only for a choice the user makes, not for setCurrentIndex.
    connect(m_menu, &QComboBox::activated, this,
            [this](int index) { Q_EMIT viewModeChosen(index == 1 ? DiffViewMode::fullContext : DiffViewMode::diff); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// lastIndexOf gives -1 without a slash, so mid(0) keeps the whole name; "src/ui/a.cpp" gives
// "a.cpp".
QString DiffPanelHeader::baseName(const QString &filename)
{
    return filename.mid(filename.lastIndexOf(QLatin1Char('/')) + 1);
}

// "src/ui/a.cpp" gives "src/ui"; "a.cpp" and "/a.cpp" both give an empty directory, and paintEvent
// then draws only the name.
QString DiffPanelHeader::directory(const QString &filename)
{
    const qsizetype slash = filename.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : filename.left(slash);
}

void DiffPanelHeader::setFile(const QString &filename)
{
    if (filename == m_filename)
        return;
    m_filename = filename;
    relayout();
}

void DiffPanelHeader::setCounts(qint64 additions, qint64 deletions)
{
    if (additions == m_additions && deletions == m_deletions)
        return;
    m_additions = additions;
    m_deletions = deletions;
    relayout();
}

// The active state is set every time; relayout runs only when the count changes or the pill must
// show or hide. A count of zero hides the pill.
void DiffPanelHeader::setComments(int count, bool cardsShown)
{
    m_pill->setActive(cardsShown);
    if (count == m_pill->count() && m_pill->isHidden() == (count == 0))
        return;
    m_pill->setCount(count);
    m_pill->setVisible(count > 0);
    relayout();
}

void DiffPanelHeader::setViewMenu(bool shown, DiffViewMode mode)
{
    // The panel's own index change is kept from reaching the combo box's listeners.
    const QSignalBlocker blocker(m_menu);
    m_menu->setCurrentIndex(mode == DiffViewMode::fullContext ? 1 : 0);
    // isHidden() equal to shown means the visibility has to change.
    if (m_menu->isHidden() == shown) {
        m_menu->setVisible(shown);
        relayout();
    }
}

QFont DiffPanelHeader::nameFont() const
{
    QFont font = MacosTheme::of(this).typography.body;
    font.setPixelSize(kNameSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont DiffPanelHeader::badgeFont() const
{
    QFont font = MacosTheme::of(this).typography.callout;
    font.setWeight(QFont::DemiBold);
    return font;
}

QSize DiffPanelHeader::sizeHint() const
{
    // The height fits the two-line title or the tallest control; the width of 200 plus padding is
    // only a starting size.
    const int title =
        QFontMetrics(nameFont()).height() + QFontMetrics(MacosTheme::of(this).typography.callout).height();
    const int controls = qMax(m_pill->sizeHint().height(), m_menu->sizeHint().height());
    return {2 * kPadding + 200, 2 * kPadding + qMax(title, controls)};
}

QSize DiffPanelHeader::minimumSizeHint() const
{
    // The header can narrow down to its padding; the title is then elided.
    return {2 * kPadding, sizeHint().height()};
}

void DiffPanelHeader::relayout()
{
    // updateGeometry tells the layout that sizeHint may have changed with the fonts or controls.
    updateGeometry();
    int right = width() - kPadding;
    const int middle = height() / 2;
    // Each control takes its hinted size, centred vertically, and moves the right edge left by its
    // width plus kSectionGap; the menu ends up rightmost, the pill to its left.
    auto placeControl = [&](QWidget *control) {
        const QSize size = control->sizeHint();
        right -= size.width();
        control->setGeometry(right, middle - size.height() / 2, size.width(), size.height());
        right -= kSectionGap;
    };
    if (!m_menu->isHidden())
        placeControl(m_menu);
    if (!m_pill->isHidden())
        placeControl(m_pill);

    m_badges.clear();
    const QFontMetrics metrics(badgeFont());
    // Placed right to left but prepended, so m_badges ends in left-to-right order: "+3" before
    // "-1".
    auto placeBadge = [&](const QString &text, bool addition) {
        const int w = metrics.horizontalAdvance(text) + 2 * kBadgePaddingX;
        const int h = metrics.height() + 2 * kBadgePaddingY;
        right -= w;
        m_badges.prepend({text, QRect(right, middle - h / 2, w, h), addition});
        right -= kBadgeGap;
    };
    // A zero count gets no badge.
    if (m_deletions > 0)
        placeBadge(QStringLiteral("-") + QString::number(m_deletions), false);
    if (m_additions >= 1)
        placeBadge(QStringLiteral("+") + QString::number(m_additions), true);
    // The title gets the space left of the badges, never a negative width.
    m_titleRect = QRect(kPadding, kPadding, qMax(0, right - kPadding), height() - 2 * kPadding);
    update();
}

void DiffPanelHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void DiffPanelHeader::changeEvent(QEvent *event)
{
    // Font and palette changes alter the text metrics the layout uses.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        relayout();
    QWidget::changeEvent(event);
}

void DiffPanelHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const MacosThemeData &theme = MacosTheme::of(this);
    const QString dir = directory(m_filename);
    const QFont name = nameFont();
    const QFont small = theme.typography.callout;
    const int nameHeight = QFontMetrics(name).height();
    // The name and, when there is one, the directory form a block centred vertically in the title
    // rectangle.
    const int block = nameHeight + (dir.isEmpty() ? 0 : QFontMetrics(small).height());
    int y = m_titleRect.top() + (m_titleRect.height() - block) / 2;
    auto line = [&](const QString &text, const QFont &font, const QColor &color) {
        painter.setFont(font);
        painter.setPen(color);
        const QFontMetrics metrics(font);
        // Each line is elided at the right to fit the title's width.
        const QString shown = metrics.elidedText(text, Qt::ElideRight, m_titleRect.width());
        painter.drawText(QRect(m_titleRect.left(), y, m_titleRect.width(), metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        y += metrics.height();
    };
    line(baseName(m_filename), name, theme.labelColor);
    if (!dir.isEmpty())
        line(dir, small, theme.secondaryLabelColor);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(badgeFont());
    for (const Badge &badge : std::as_const(m_badges)) {
        const QColor color = badge.isAddition ? theme.systemGreen : theme.systemRed;
        QPainterPath path;
        path.addRoundedRect(QRectF(badge.rect), kBadgeRadius, kBadgeRadius);
        painter.fillPath(path, withOpacity(color, kBadgeFillOpacity));
        painter.setPen(color);
        painter.drawText(badge.rect, Qt::AlignCenter | Qt::TextSingleLine, badge.text);
    }
}
