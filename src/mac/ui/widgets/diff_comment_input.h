#pragma once

#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;
class ProgressCircle;

// The comment input that opens under a line of the diff panel: a text field that starts at two
// lines and grows with its text, a "Defect" checkbox, "Cancel" and "Comment" (a progress circle
// in its place while the comment is posted), and a one-line error under them after a failed
// post. "Comment" is enabled while the text has something besides white space.
class DiffCommentInput : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 12;
    static constexpr int kEdge = 3;
    static constexpr int kFieldInset = 4;
    static constexpr int kMinimumLines = 2;
    static constexpr int kRowGap = 8;
    static constexpr int kProgressSize = 24;

    explicit DiffCommentInput(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isDefect() const;
    void setDefect(bool defect);
    // Disables the field, the checkbox and "Cancel", and shows progress in place of "Comment".
    void setSubmitting(bool submitting);
    bool isSubmitting() const { return m_submitting; }
    // None hides the error line.
    void setError(std::optional<QString> error);
    std::optional<QString> error() const { return m_error; }

    QTextEdit *field() const { return m_field; }
    QCheckBox *defectBox() const { return m_defect; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *commentButton() const { return m_comment; }
    ProgressCircle *progress() const { return m_progress; }
    QLabel *errorLabel() const { return m_errorLabel; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void textEdited();
    void cancelRequested();
    void submitRequested();
    // The input needs another height at its width (its text wrapped onto a new line, the error
    // line came or went).
    void heightChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void fitField();
    void updateControls();
    void updateErrorText();

    QTextEdit *m_field;
    QCheckBox *m_defect;
    QPushButton *m_cancel;
    QPushButton *m_comment;
    ProgressCircle *m_progress;
    QLabel *m_errorLabel;
    std::optional<QString> m_error;
    bool m_submitting = false;
    int m_lastHeight = -1;
};
