#pragma once

#include "mac/ui/widgets/cell_text_cache.h"
#include "mac/ui/widgets/matrix_table.h"

#include <QHeaderView>

// The file column (vertical) or the row of commit labels (horizontal), in fixed sections.
class MatrixTable::HeaderView : public QHeaderView {
public:
    HeaderView(Qt::Orientation orientation, MatrixTable *owner);

    // Fixed sizes: nothing to measure.
    QSize sizeHint() const override;

    // The texts change with the rows and columns, and with the fonts of the appearance.
    void forgetTexts() { m_textsReady = false; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MatrixTable *m_owner;
    bool m_textsReady = false;
    CellTextCache m_texts;
};
