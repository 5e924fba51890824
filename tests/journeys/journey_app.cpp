/*
 * Drives the application inside the test process and acts on its widgets as a user would.
 * JourneyApp builds the environment from the local backend's values plus its own settings, fills
 * the process-wide locator and starts the root. stop() takes the windows down before the services.
 * The journey helpers poll with QTest::qWaitFor, which keeps the event loop running. They look
 * widgets up again on every pass, click or type with QTest, and log a warning when the wait runs
 * out.
 */
#include "journey_app.h"

#include "core/services/config.h"
#include "mac/app/app_startup.h"
#include "mac/app/korvalen_mac_app.h"
#include "mac/app/main_window.h"
#include "mac/app/service_locator.h"
#include "mac/ui/widgets/elided_text_label.h"
#include "support/drawn_text.h"
#include "support/test_backend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTest>
#include <QTextEdit>
#include <QUuid>

JourneyApp::JourneyApp(QHash<QString, QString> settings) : m_settings(std::move(settings))
{
    const auto keychain = QStringLiteral("KORVALEN_KEYCHAIN_SERVICE_NAME");
    // Without a given name, each instance gets a fresh UUID-based keychain service, so two apps
    // never share a stored session by accident.
    if (!m_settings.contains(keychain))
        m_settings.insert(keychain, QStringLiteral("Korvalen journey ") + QUuid::createUuid().toString(QUuid::Id128));
}

JourneyApp::~JourneyApp()
{
    stop();
}

void JourneyApp::start()
{
    // start() is idempotent: a running root is left as it is.
    if (m_root)
        return;
    const TestBackend &backend = TestBackend::get();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORVALEN_BACKEND_APPLICATION_ID"), backend.applicationId);
    environment.insert(QStringLiteral("KORVALEN_BACKEND_CLIENT_KEY"), backend.clientKey);
    environment.insert(QStringLiteral("KORVALEN_BACKEND_SERVER_URL"), backend.serverUrl);
    environment.insert(QStringLiteral("KORVALEN_BACKEND_LIVE_QUERY_URL"), backend.liveQueryUrl);
    // The settings go in after the system environment and the backend values, so a setting with
    // the same key replaces them.
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        environment.insert(it.key(), it.value());
    const QString ini = QDir(backend.stateDir).filePath(QStringLiteral("connection.ini"));
    const Config config = Config::load(ini, environment);

    ServiceLocator &services = locator();
    // The locator is process-wide, so anything an earlier app left in it is cleared before
    // setupLocator fills it for this config.
    services.reset();
    setupLocator(services, config);
    m_root = buildApplicationRoot(services);
    m_root->start();
}

void JourneyApp::stop()
{
    if (!m_root)
        return;
    // Dialogs and windows the screens opened go with the root, then the services.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Only visible top levels other than the main window are closed. The main window goes with
        // the root.
        if (top != m_root->window() && top->isVisible())
            top->close();
    }
    m_root.reset();
    // Runs the deleteLater requests still queued, so those objects are destroyed before the
    // locator drops the services.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    locator().reset();
}

MainWindow *JourneyApp::window() const
{
    return m_root ? m_root->window() : nullptr;
}

QString JourneyApp::currentRoute() const
{
    // Empty when not running, which never equals a real route in waitForRoute.
    return m_root ? m_root->window()->currentRoute() : QString();
}

QList<QWidget *> JourneyApp::topLevels()
{
    QList<QWidget *> visible;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible())
            visible.append(top);
    }
    return visible;
}

namespace journey {

namespace {

// Laid out and not covered: what a click at its centre would reach.
bool isReachable(QWidget *widget)
{
    // An empty rect means the widget has no size yet, so there is nothing to click.
    if (widget->rect().isEmpty())
        return false;
    QWidget *top = widget->window();
    // childAt gives the deepest child under the point. The widget counts as reachable when that
    // child is the widget itself or one of its descendants. Any other widget on top makes it
    // unreachable.
    QWidget *hit = top->childAt(widget->mapTo(top, widget->rect().center()));
    return hit == widget || (hit && widget->isAncestorOf(hit));
}

template <typename T>
T *waitFor(const JourneyApp &app, const QString &objectName, int timeoutMs)
{
    T *widget = nullptr;
    const bool found = QTest::qWaitFor(
        [&] {
            widget = app.find<T>(objectName);
            // The widget is looked up again on every poll, because screens may replace their
            // widgets while the test waits.
            return widget != nullptr && widget->isEnabled() && isReachable(widget);
        },
        timeoutMs);
    if (!found)
        qWarning("journey: no visible, enabled widget named %s", qPrintable(objectName));
    // On timeout the widget from the last poll may be non-null but disabled or covered, so nullptr
    // is returned instead.
    return found ? widget : nullptr;
}

} // namespace

bool click(const JourneyApp &app, const QString &objectName, int timeoutMs)
{
    auto *widget = waitFor<QWidget>(app, objectName, timeoutMs);
    if (!widget)
        return false;
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    return true;
}

bool clickText(const JourneyApp &, const QString &text, int timeoutMs)
{
    QAbstractButton *button = nullptr;
    const bool found = QTest::qWaitFor(
        [&] {
            for (auto *candidate : visibleWidgets<QAbstractButton>()) {
                // Matching is exact on the drawn text, and the first enabled match in window and
                // child order wins.
                if (candidate->isEnabled() && drawnText(candidate->text()) == text) {
                    button = candidate;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    if (!found) {
        qWarning("journey: no visible, enabled button \"%s\"", qPrintable(text));
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    return true;
}

bool type(const JourneyApp &app, const QString &objectName, const QString &text, int timeoutMs)
{
    auto *field = waitFor<QLineEdit>(app, objectName, timeoutMs);
    if (!field)
        return false;
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    // Select-all plus Backspace clears the old content through a key event, as a user would,
    // before the new keys are sent.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Fails if the field ended up holding anything other than exactly `text`.
    return field->text() == text;
}

bool waitForRoute(const JourneyApp &app, const QString &route, int timeoutMs)
{
    const bool reached = QTest::qWaitFor([&] { return app.currentRoute() == route; }, timeoutMs);
    if (!reached)
        qWarning("journey: still on route %s, not %s", qPrintable(app.currentRoute()), qPrintable(route));
    return reached;
}

QStringList visibleTexts(const JourneyApp &)
{
    QStringList texts;
    for (auto *label : visibleWidgets<QLabel>())
        texts.append(label->text());
    // Text cut to fit (list titles, commit bodies) reads whole.
    for (auto *widget : visibleWidgets<QWidget>()) {
        // Any visible widget of this type is picked up here, whatever its base class.
        if (auto *elided = dynamic_cast<ElidedTextLabel *>(widget))
            texts.append(elided->text());
    }
    for (auto *button : visibleWidgets<QAbstractButton>())
        texts.append(drawnText(button->text()));
    // Shown documents (comment bodies in Markdown), not fields being typed in.
    for (auto *document : visibleWidgets<QTextEdit>()) {
        // Editable text edits are skipped, so text the test is typing is not mistaken for shown
        // content.
        if (document->isReadOnly())
            texts.append(document->toPlainText());
    }
    return texts;
}

bool waitForText(const JourneyApp &app, const QString &text, int timeoutMs)
{
    const bool shown = QTest::qWaitFor(
        [&] {
            const QStringList texts = visibleTexts(app);
            // A substring match: waiting for "Hello" is satisfied by a label reading "Hello,
            // world".
            return std::any_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return t.contains(text); });
        },
        timeoutMs);
    if (!shown)
        qWarning("journey: \"%s\" is not on screen; shown: %s", qPrintable(text),
                 qPrintable(visibleTexts(app).join(QStringLiteral(" | "))));
    return shown;
}

} // namespace journey
