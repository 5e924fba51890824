#include "mac/app/main_window.h"

#include "core/utils/detached_task.h"
#include "core/utils/logger.h"
#include "mac/app/quit_guard.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QScrollArea>
#include <QStackedWidget>

MainWindow::MainWindow(NavigationService &navigation, AppRouter router, QWidget *parent)
    : QMainWindow(parent)
    , m_navigation(navigation)
    , m_router(std::move(router))
    , m_stack(new QStackedWidget(this))
{
    setWindowTitle(QStringLiteral("Korvalen"));
    resize(1280, 800);
    // A window narrower or lower than its screen needs (a bare X server sets no minimum, and a
    // tiling window manager may force a size) scrolls, rather than cutting the screen off
    // at its edge in the middle of a word.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("screenScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_stack);
    setCentralWidget(scroll);
    // The platform's Quit shortcut, from whichever window is active; Ctrl+Q (Cmd+Q on macOS)
    // where the platform names none, as Qt's offscreen and Windows-style schemes do.
    auto *quit = new QAction(QStringLiteral("Quit Korvalen"), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    if (quitKeys.isEmpty())
        quitKeys = {QKeySequence(Qt::CTRL | Qt::Key_Q)};
    quit->setShortcuts(quitKeys);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(
        quit, &QAction::triggered, this,
        [this] {
            if (m_quitGuard)
                startDetached(m_quitGuard->requestQuit(this), QStringLiteral("Quitting"), Logger("korvalen.app"));
            else
                QCoreApplication::quit();
        },
        Qt::QueuedConnection);
    addAction(quit);
    connect(&m_navigation, &NavigationService::stackChanged, this, &MainWindow::syncWithStack);
    syncWithStack();
}

void MainWindow::setQuitGuard(QuitGuard *guard)
{
    m_quitGuard = guard;
}

QuitGuard *MainWindow::quitGuard() const
{
    return m_quitGuard;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_quitGuard && !m_quitGuard->mayCloseNow()) {
        event->ignore();
        startDetached(m_quitGuard->requestQuit(this), QStringLiteral("Quitting"), Logger("korvalen.app"));
        return;
    }
    QMainWindow::closeEvent(event);
}

QWidget *MainWindow::currentPage() const
{
    return m_pages.isEmpty() ? nullptr : m_pages.constLast().widget.data();
}

QString MainWindow::currentRoute() const
{
    const QWidget *page = currentPage();
    return page ? page->property("route").toString() : QString();
}

void MainWindow::syncWithStack()
{
    const QList<NavigationService::Entry> &entries = m_navigation.stack();
    auto listed = [&entries](quint64 id) {
        return std::any_of(entries.begin(), entries.end(), [id](const auto &entry) { return entry.id == id; });
    };
    // Screens whose routes left the stack go; the call that navigated may still run inside
    // one of them, so they are deleted later.
    for (auto it = m_pages.begin(); it != m_pages.end();) {
        if (listed(it->id)) {
            ++it;
            continue;
        }
        if (it->widget) {
            m_stack->removeWidget(it->widget);
            it->widget->hide();
            it->widget->deleteLater();
        }
        it = m_pages.erase(it);
    }
    QList<Page> pages;
    for (const NavigationService::Entry &entry : entries) {
        auto found = std::find_if(m_pages.begin(), m_pages.end(), [&entry](const Page &p) { return p.id == entry.id; });
        if (found != m_pages.end()) {
            pages.append(*found);
            continue;
        }
        QWidget *view = m_router.build(entry.route, m_stack);
        m_stack->addWidget(view);
        pages.append({entry.id, view});
    }
    m_pages = pages;
    if (QWidget *page = currentPage())
        m_stack->setCurrentWidget(page);
}
