#pragma once

#include "mac/ui/widgets/diff_icon.h"

#include <QString>

#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A bordered box of a pane: a header row (a symbol when given, the title, then whatever is
// added at the right) over a column of content.
struct SettingsBox {
    static constexpr int kSymbolSize = 16;

    explicit SettingsBox(const QString &title, std::optional<DiffIconShape> symbol = std::nullopt);

    QFrame *frame;
    QHBoxLayout *header;
    QVBoxLayout *body;

    // A row of a label in a 100-wide column and its value; gives the value's label.
    QLabel *addInfoRow(const QString &label);
    // An empty value reads "—" in the tertiary colour.
    static void setValue(QLabel *value, const QString &text);
};
