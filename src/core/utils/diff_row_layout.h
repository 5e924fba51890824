#pragma once

#include <QList>

// The vertical layout of the diff panel's rows: one fixed-height row per line, and under a few
// of the lines a block of variable height (their comment cards and the comment input). Only the
// blocks are stored, with the running sum of their heights, so finding the top of a line or the
// line at a height costs a binary search over the blocks, whatever the number of lines.
class DiffRowLayout {
public:
    struct Block {
        int line = 0;   // the block follows this line's row
        int height = 0; // > 0
    };

    // What stands at a height of the layout.
    struct Hit {
        int line = -1;        // -1 below the last row or with no lines
        bool inBlock = false; // in the block under `line` rather than in its row
        int offset = 0;       // from the top of the row or of the block
    };

    DiffRowLayout() = default;
    DiffRowLayout(int lineCount, int rowHeight);

    // Blocks in any order; blocks of one line are joined, empty ones and those of lines outside
    // the layout are dropped.
    void setBlocks(QList<Block> blocks);

    int lineCount() const { return m_lineCount; }
    int rowHeight() const { return m_rowHeight; }
    int totalHeight() const;
    int lineTop(int line) const;
    // The height of the block under `line`, 0 without one.
    int blockHeight(int line) const;
    Hit hitTest(int y) const;
    const QList<Block> &blocks() const { return m_blocks; }

private:
    // Index of the first block whose line is >= `line`.
    qsizetype firstBlockFrom(int line) const;

    int m_lineCount = 0;
    int m_rowHeight = 1;
    QList<Block> m_blocks;
    QList<int> m_heightBefore; // sum of the heights of the blocks before each block
};
