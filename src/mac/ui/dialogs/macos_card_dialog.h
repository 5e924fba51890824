#pragma once

#include <QDialog>
#include <QPointer>
#include <type_traits>
#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

// The application's own dialog: a centred card with a drop shadow over its window. It
// covers the window it is shown over, so a click beside the card reaches it and closes it
// like "Cancel". Content goes into content() below the title.
class MacosCardDialog : public QDialog {
    Q_OBJECT
public:
    MacosCardDialog(const QString &title, int maxWidth, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QVBoxLayout *content() const { return m_content; }
    QLabel *titleLabel() const { return m_title; }

    // Opens the dialog with open() and completes when it is finished or destroyed, with its
    // result code (QDialog::Rejected when it went away unfinished).
    static QCoro::Task<int> showAndWait(QDialog *dialog);
    // Shows a dialog that keeps its answer in result() and completes with that answer, or
    // none when it was not accepted or went away; the dialog is deleted afterwards. The
    // answer is read at once: the awaiting code resumes after the dialog has closed.
    template<typename Dialog>
    static auto showForResult(Dialog *created) -> QCoro::Task<std::remove_cvref_t<decltype(created->result())>>
    {
        using Answer = std::remove_cvref_t<decltype(created->result())>;
        QPointer<Dialog> dialog(created);
        const int code = co_await showAndWait(created);
        if (!dialog)
            co_return std::nullopt;
        Answer answer = code == QDialog::Accepted ? dialog->result() : Answer();
        dialog->deleteLater();
        co_return answer;
    }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void coverParent();

    QWidget *m_card;
    QLabel *m_title;
    QVBoxLayout *m_content;
};
