#include "mac/ui/widgets/header_facts.h"

#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/dialog_parts.h"
#include "mac/ui/widgets/diff_icon_view.h"
#include "mac/ui/widgets/mono_font.h"

#include <QHBoxLayout>
#include <QLabel>

HeaderFacts::HeaderFacts(QWidget *parent) : QWidget(parent)
{
    const MacosTypography &type = MacosTheme::of(this).typography;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new DiffIconView(DiffIconShape::person, 14, &MacosThemeData::secondaryLabelColor));
    m_author = DialogParts::label(QString(), type.callout, &MacosThemeData::secondaryLabelColor);
    m_author->setObjectName(QStringLiteral("factAuthor"));
    row->addWidget(m_author);
    row->addSpacing(16);
    m_date = DialogParts::label(QString(), type.callout, &MacosThemeData::secondaryLabelColor);
    m_date->setObjectName(QStringLiteral("factDate"));
    row->addWidget(m_date);
    row->addSpacing(16);
    m_code = DialogParts::label(QString(), monoFont(12), &MacosThemeData::secondaryLabelColor);
    m_code->setObjectName(QStringLiteral("factCode"));
    row->addWidget(m_code);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void HeaderFacts::setFacts(const QString &author, const QString &date, const QString &code)
{
    m_author->setText(author);
    m_date->setText(date);
    m_date->setVisible(!date.isEmpty());
    m_code->setText(code);
}
