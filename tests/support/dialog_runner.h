#pragma once

#include "mac/ui/dialogs/macos_card_dialog.h"
#include "support/task_wait.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>

// For the offscreen dialog tests; the test must link the UI library.
namespace testsupport {

// Runs a dialog's task while `act` works on the dialog once it is shown.
template <typename T, typename Act>
T runDialog(QCoro::Task<T> task, Act act)
{
    QTimer::singleShot(0, [act] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<MacosCardDialog *>(widget); dialog && dialog->isVisible()) {
                QPointer<MacosCardDialog> guard(dialog);
                act(dialog);
                // A failed check must not leave the dialog waiting.
                if (QTest::currentTestFailed() && guard && guard->isVisible()) {
                    guard->setEnabled(true);
                    guard->done(QDialog::Rejected);
                }
                return;
            }
        }
        QFAIL("no dialog shown");
    });
    return waitForTask(std::move(task), std::chrono::seconds(30));
}

} // namespace testsupport
