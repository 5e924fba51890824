/*
 * Builds the wrapping row of facts under a title. A FlowLayout spaced kFactGap across and kLineGap
 * down holds an author group (a symbol plus a label), a date label and a code label. setFacts
 * fills the three labels after construction, and the accessors hand them out.
 */
#include "mac/ui/widgets/header_facts.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "mac/ui/widgets/flow_layout.h"
#include "mac/ui/widgets/mono_font.h"

#include <QHBoxLayout>

namespace {

constexpr int kLineGap = 4;
constexpr int kSymbolGap = 4;

ElidedTextLabel *factLabel(const QString &name, const QFont &font)
{
    auto *label = new ElidedTextLabel(1);
    label->setObjectName(name);
    label->setFont(font);
    MacosTheme::followTextColor(label, &MacosThemeData::secondaryLabelColor);
    return label;
}

} // namespace

HeaderFacts::HeaderFacts(QWidget *parent) : QWidget(parent)
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *flow = new FlowLayout(this, kFactGap, kLineGap);
    // The symbol stays with its author when the row wraps.
    auto *author = new QWidget;
    // A row inside one widget makes the symbol and the name a single flow item, so a wrap cannot
    // part them.
    auto *authorRow = new QHBoxLayout(author);
    authorRow->setContentsMargins(0, 0, 0, 0);
    authorRow->setSpacing(kSymbolGap);
    authorRow->addWidget(new DiffIconView(DiffIconShape::person, 14, &MacosThemeData::secondaryLabelColor));
    m_author = factLabel(QStringLiteral("factAuthor"), type.callout);
    // Stretch 1 lets the name take the group's spare width beside the 14-wide symbol.
    authorRow->addWidget(m_author, 1);
    flow->addWidget(author);
    m_date = factLabel(QStringLiteral("factDate"), type.callout);
    flow->addWidget(m_date);
    m_code = factLabel(QStringLiteral("factCode"), monoFont(12));
    flow->addWidget(m_code);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width makes parent layouts ask for a height at a given width, which the flow
    // layout computes from where its lines break.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void HeaderFacts::setFacts(const QString &author, const QString &date, const QString &code)
{
    m_author->setText(author);
    m_date->setText(date);
    // A hidden label is an empty item, which the flow layout skips, so no gap is left where the
    // date would be.
    m_date->setVisible(!date.isEmpty());
    m_code->setText(code);
}
