/*
 * Builds a row of checkable tool buttons joined with no spacing, held in a button group whose id
 * for each button is its label's index. Their look comes from a style sheet on this widget,
 * rebuilt from the theme each time it changes. A click reaches the group's idClicked, which passes
 * the index to the callback set with setOnChanged.
 */
#include "mac/ui/widgets/segmented_control.h"

#include "mac/ui/common/macos_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QStringList &labels, QWidget *parent)
    : QWidget(parent)
    , m_labels(labels)
    , m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto *segment = new QToolButton;
        segment->setObjectName(QStringLiteral("segment"));
        // A lone "&" would mark a shortcut.
        segment->setText(QString(labels.at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        segment->setCheckable(true);
        segment->setMinimumWidth(110);
        // The id equals the label index, so setSelectedIndex, selectedIndex and segment all use
        // the same numbers.
        m_group->addButton(segment, i);
        row->addWidget(segment);
    }
    // With the group exclusive, checking one segment unchecks the others. checkedId() is -1 until
    // a segment has been checked.
    m_group->setExclusive(true);
    MacosTheme::follow(this, [this](const MacosThemeData &theme) {
        const QColor border = theme.separatorColor;
        const QColor selected = theme.isDark() ? QColor(255, 255, 255, 50) : QColor(255, 255, 255);
        const QColor track = theme.isDark() ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 15);
        // The focused segment wears the focus ring's accent as its border; the padding gives
        // back the width of the wider border, so the label does not move.
        QColor ring = theme.primaryColor;
        ring.setAlphaF(0.75f);
        // The arguments fill %1 to %5 in order: border, track, selected background, label colour,
        // focus ring. So %4 (text colour) comes before %3 in the sheet text.
        setStyleSheet(QStringLiteral("QToolButton#segment { border: 1px solid %1; background: %2; color: %4;"
                                     " padding: 3px 12px; font-size: 12px; }"
                                     "QToolButton#segment:checked { background: %3; font-weight: 600; }"
                                     "QToolButton#segment:focus { border: 2px solid %5; padding: 2px 11px; }")
                          .arg(border.name(QColor::HexArgb), track.name(QColor::HexArgb),
                               selected.name(QColor::HexArgb), theme.labelColor.name(QColor::HexArgb),
                               ring.name(QColor::HexArgb)));
    });
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Without a callback, a click only checks the segment.
        if (m_onChanged)
            m_onChanged(id);
    });
}

void SegmentedControl::setSelectedIndex(int index)
{
    // An index with no button, such as -1 or one past the last label, leaves the selection as it
    // is.
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

int SegmentedControl::selectedIndex() const
{
    return m_group->checkedId();
}

void SegmentedControl::setOnChanged(std::function<void(int)> onChanged)
{
    m_onChanged = std::move(onChanged);
}

QAbstractButton *SegmentedControl::segment(int index) const
{
    return m_group->button(index);
}
