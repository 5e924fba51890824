/*
 * Tests the alerts shown by the macOS dialog service. Each showAlert or showErrorAlert call
 * returns a task that stays unfinished while its alert is up, and completes when the alert is
 * closed by its button, Escape, accept(), or the deletion of the window under it. init gives each
 * test a freshly shown window and a service whose callback returns that window, and cleanup
 * destroys the service before the window. The tests reach the dialog the service created through
 * openAlert, which finds the visible alert among the window's children.
 */
#include "mac/app/macos_dialog_service.h"
#include "mac/ui/common/macos_theme.h"
#include "mac/ui/dialogs/macos_alert_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Returns the first visible alert among the window's children, or null when none is shown or every
// alert found is hidden after closing.
MacosAlertDialog *openAlert(QWidget *window)
{
    const auto alerts = window->findChildren<MacosAlertDialog *>();
    for (MacosAlertDialog *alert : alerts)
        if (alert->isVisible())
            return alert;
    return nullptr;
}

} // namespace

class TestDialogService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { MacosTheme::instance().install(); }

    void init()
    {
        m_window = new QWidget;
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The callback reads the window through the QPointer, so once the window is deleted it
        // returns null rather than a dangling pointer.
        m_service = std::make_unique<MacosDialogService>([this] { return m_window.data(); });
    }
    void cleanup()
    {
        // The service goes before the window. When a test has already deleted the window, m_window
        // is null, and deleting null does nothing.
        m_service.reset();
        delete m_window;
    }

    // The alert has one button ("Ok", or "OK" under the error symbol); the call completes
    // only when the alert is closed.
    void alertCompletesWhenClosed_data()
    {
        QTest::addColumn<bool>("byButton");
        QTest::addColumn<bool>("error");
        QTest::newRow("Ok") << true << false;
        QTest::newRow("Escape") << false << false;
        QTest::newRow("error alert, OK") << true << true;
        QTest::newRow("error alert, Escape") << false << true;
    }

    void alertCompletesWhenClosed()
    {
        QFETCH(bool, byButton);
        QFETCH(bool, error);
        const QString title = QStringLiteral("Account Created");
        const QString message = QStringLiteral("A verification link has been sent to your email.");
        // The task is only held, never awaited, so the test can ask whether it is ready at each
        // step.
        QCoro::Task<> shown = error ? m_service->showErrorAlert(title, message) : m_service->showAlert(title, message);
        QTRY_VERIFY(openAlert(m_window));
        MacosAlertDialog *alert = openAlert(m_window);
        // Either form of modality passes, since a dialog can be made modal through setModal or
        // through its window modality.
        QVERIFY(alert->isModal() || alert->windowModality() != Qt::NonModal);
        QCOMPARE(alert->findChild<QLabel *>(QStringLiteral("alertTitle"))->text(), QStringLiteral("Account Created"));
        const auto buttons = alert->findChildren<QPushButton *>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), error ? QStringLiteral("OK") : QStringLiteral("Ok"));
        QCOMPARE(alert->symbol(), error ? MacosAlertDialog::Symbol::error : MacosAlertDialog::Symbol::appIcon);
        QCOMPARE(alert->findChild<QLabel *>(QStringLiteral("alertErrorSymbol")) != nullptr, error);

        // Posted events are delivered first, so any queued completion would already have run
        // before the not-ready check.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!shown.isReady()); // still open: only closing it completes the call

        if (byButton)
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
        else
            QTest::keyClick(alert, Qt::Key_Escape);
        QTRY_VERIFY(shown.isReady());
        QTRY_VERIFY(!openAlert(m_window));
    }

    // The window under the alert closes first: the call still completes.
    void alertCompletesWhenItsWindowGoes()
    {
        QCoro::Task<> shown = m_service->showAlert(QStringLiteral("Title"), QStringLiteral("Message"));
        QTRY_VERIFY(openAlert(m_window));
        // Deleting the window also deletes its child alert, and the pending task must still
        // finish.
        delete m_window;
        QTRY_VERIFY(shown.isReady());
    }

    void messageIsPlainText()
    {
        // Both strings hold markup, and the message label must show "<img src=x>" as literal text,
        // not render it as rich text.
        QCoro::Task<> shown = m_service->showAlert(QStringLiteral("<b>Title</b>"), QStringLiteral("<img src=x>"));
        QTRY_VERIFY(openAlert(m_window));
        auto *message = openAlert(m_window)->findChild<QLabel *>(QStringLiteral("alertMessage"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), QStringLiteral("<img src=x>"));
        // accept() closes the alert without a click, and that alone must complete the task.
        openAlert(m_window)->accept();
        QTRY_VERIFY(shown.isReady());
    }

private:
    QPointer<QWidget> m_window;
    std::unique_ptr<MacosDialogService> m_service;
};

QTEST_MAIN(TestDialogService)
#include "dialog_service_test.moc"
