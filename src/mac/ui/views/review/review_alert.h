#pragma once

#include "mac/ui/widgets/diff_icon.h"

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

// A question or notice of the review screen: a 48-px symbol, a title, a message, and a red
// confirming button beside "Cancel", or a single button for a notice.
struct ReviewAlert {
    DiffIconShape icon = DiffIconShape::warningTriangle;
    QString title;
    QString message;
    QString primary;
    // A notice has no "Cancel" and its button is not red.
    bool isNotice = false;
    // The button that says no.
    QString cancel = QStringLiteral("Cancel");
};

// True only when the primary button was pressed; closing the card any other way is no.
QCoro::Task<bool> showReviewAlert(QWidget *parent, ReviewAlert alert);
