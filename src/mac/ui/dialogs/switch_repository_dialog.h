#pragma once

#include "mac/ui/dialogs/titled_card_dialog.h"

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

// "Switch Repository?": a tapped notification's review is in another repository than the
// open one. Accepted means switch.
class SwitchRepositoryDialog : public TitledCardDialog {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;

    SwitchRepositoryDialog(const QString &reviewTitle, const QString &repositoryLabel, QWidget *parent = nullptr);

    QLabel *repositoryLabel() const { return m_repository; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_repository;
    QPushButton *m_switch;
    QPushButton *m_cancel;
};

// True when the user chose "Switch"; false on "Cancel" or a click outside.
QCoro::Task<bool> showSwitchRepositoryDialog(QWidget *parent, QString reviewTitle, QString repositoryLabel);
