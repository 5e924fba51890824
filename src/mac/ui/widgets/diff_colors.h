#pragma once

#include "mac/ui/common/macos_theme_data.h"

#include <QColor>

// The colours of the diff panel, which encode what a line is: the same in every place that
// shows a diff, one set for each appearance.
struct DiffColors {
    QColor text;          // every line but headers
    QColor contextNumber; // numbers and prefix of context lines
    QColor headerBackground;
    QColor headerText;
    QColor headerBorder;
    QColor additionBackground;
    QColor additionNumber; // and the "+"
    QColor deletionBackground;
    QColor deletionNumber; // and the "-"
    QColor cardBorder;     // the bottom edge of comment cards and of the input
    QColor commentBackground;
    QColor defectBackground;

    static const DiffColors &of(const MacosThemeData &theme);
};
