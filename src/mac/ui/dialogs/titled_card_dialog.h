#pragma once

#include "mac/ui/dialogs/macos_card_dialog.h"

#include <QPointer>
#include <type_traits>

class QLabel;

// A card dialog with its title at the top; the contents go into content() below it.
class TitledCardDialog : public MacosCardDialog {
    Q_OBJECT
public:
    TitledCardDialog(const QString &title, int maxWidth, QWidget *parent = nullptr);

    QVBoxLayout *content() const { return cardLayout(); }
    QLabel *titleLabel() const { return m_title; }

    // Shows a dialog that keeps its answer in result() and completes with that answer, or
    // none when it was not accepted or went away; the dialog is deleted afterwards. The
    // answer is read at once: the awaiting code resumes after the dialog has closed.
    template <typename Dialog>
    static auto showForResult(Dialog *created) -> QCoro::Task<std::remove_cvref_t<decltype(created->result())>>
    {
        using Answer = std::remove_cvref_t<decltype(created->result())>;
        QPointer<Dialog> dialog(created);
        const bool accepted = co_await openAndWait(created);
        if (!dialog)
            co_return std::nullopt;
        Answer answer = accepted ? dialog->result() : Answer();
        dialog->deleteLater();
        co_return answer;
    }

private:
    QLabel *m_title;
};
