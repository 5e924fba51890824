#include "mac/app/native_window.h"

#include "mac/ui/common/macos_theme.h"

#include <QLabel>
#include <QMainWindow>
#include <QToolBar>

namespace {

void styleToolBar(QToolBar *toolBar, QLabel *title, const MacosThemeData &theme)
{
    toolBar->setStyleSheet(QStringLiteral("QToolBar#windowToolBar { background: %1; border: none;"
                                          " border-bottom: 1px solid %2; padding: 6px 12px; spacing: 8px; }"
                                          " QToolBar#windowToolBar QLabel#windowTitleLabel { color: %3; }")
                               .arg(theme.toolbarColor.name(QColor::HexArgb), theme.separatorColor.name(QColor::HexArgb),
                                    theme.labelColor.name(QColor::HexArgb)));
    title->setFont(theme.typography.headline);
}

} // namespace

QToolBar *configureNativeWindow(QMainWindow *window)
{
    window->setUnifiedTitleAndToolBarOnMac(true);

    auto *toolBar = new QToolBar(window);
    toolBar->setObjectName(QStringLiteral("windowToolBar"));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->toggleViewAction()->setVisible(false);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    auto *title = new QLabel(window->windowTitle(), toolBar);
    title->setObjectName(QStringLiteral("windowTitleLabel"));
    title->setTextFormat(Qt::PlainText);
    toolBar->addWidget(title);
    QObject::connect(window, &QWidget::windowTitleChanged, title, &QLabel::setText);

    MacosTheme::follow(toolBar, [toolBar, title](const MacosThemeData &theme) { styleToolBar(toolBar, title, theme); });
    window->addToolBar(Qt::TopToolBarArea, toolBar);
    return toolBar;
}
