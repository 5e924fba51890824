/*
 * Builds the rounded box a settings pane is made of: a header row holding an optional symbol and
 * the title, over a vertical body that takes label and value rows. addInfoRow adds a fixed-width
 * name beside a selectable plain-text value and returns the value label, and setValue fills such a
 * label, turning empty text into a dash. A dynamic property on each value label records whether it
 * is empty, so the colour stays right when the theme changes. Callers place frame in their own
 * layout and may add more widgets to header and body.
 */
#include "mac/ui/views/settings/settings_box.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/rounded_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kLabelWidth = 100;
// Set by setValue and read by the theme follower in addInfoRow, so a theme switch keeps an empty
// value in the tertiary colour.
const char *const kEmptyProperty = "emptyValue";

} // namespace

SettingsBox::SettingsBox(const QString &title, std::optional<DiffIconShape> symbol)
{
    const MacosTypography &type = MacosTheme::of(nullptr).typography;
    frame = new RoundedBox;
    frame->setObjectName(QStringLiteral("settingsBox"));
    // The header is added to the body here, before any rows, so every row from addInfoRow lands
    // below it.
    body = new QVBoxLayout(frame);
    body->setContentsMargins(16, 12, 16, 14);
    body->setSpacing(8);
    header = new QHBoxLayout;
    if (symbol) {
        auto *mark = new DiffIconView(*symbol, kSymbolSize, &MacosThemeData::secondaryLabelColor);
        mark->setObjectName(QStringLiteral("settingsBoxSymbol"));
        header->addWidget(mark);
    }
    header->addWidget(DialogParts::label(title, type.headline, &MacosThemeData::labelColor));
    // The stretch pushes whatever callers add to the header later, such as buttons, to the right
    // edge.
    header->addStretch();
    body->addLayout(header);
}

QLabel *SettingsBox::addInfoRow(const QString &label)
{
    const MacosTypography &type = MacosTheme::of(nullptr).typography;
    auto *row = new QHBoxLayout;
    QFont labelFont = type.body;
    labelFont.setWeight(QFont::Medium);
    auto *name = DialogParts::label(label, labelFont, &MacosThemeData::secondaryLabelColor);
    name->setFixedWidth(kLabelWidth);
    auto *value = new QLabel;
    value->setTextFormat(Qt::PlainText);
    value->setFont(type.body);
    // The row's label text becomes the value's object name, so the value can be found by its row
    // name.
    value->setObjectName(label);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Runs again on theme changes and picks the colour from the empty flag, so a dashed value
    // stays tertiary and a filled one stays the label colour.
    MacosTheme::follow(value, [value](const MacosThemeData &theme) {
        QPalette palette = value->palette();
        palette.setColor(QPalette::WindowText,
                         value->property(kEmptyProperty).toBool() ? theme.tertiaryLabelColor : theme.labelColor);
        value->setPalette(palette);
    });
    row->addWidget(name);
    row->addWidget(value, 1);
    body->addLayout(row);
    return value;
}

void SettingsBox::setValue(QLabel *value, const QString &text)
{
    // A null label is ignored, so a row missing from a caller's map does no harm.
    if (!value)
        return;
    const bool empty = text.isEmpty();
    value->setProperty(kEmptyProperty, empty);
    // An empty text shows "—" instead, so the row never looks blank; any other text is shown as
    // given.
    value->setText(empty ? QStringLiteral("—") : text);
    // The colour is applied now as well, from the label's own theme; the property set above keeps
    // the follower in step afterwards.
    const MacosThemeData &theme = MacosTheme::of(value);
    QPalette palette = value->palette();
    palette.setColor(QPalette::WindowText, empty ? theme.tertiaryLabelColor : theme.labelColor);
    value->setPalette(palette);
}
