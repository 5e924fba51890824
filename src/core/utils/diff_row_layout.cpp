/*
 * Places fixed-height rows and the blocks under some of them. setBlocks sorts and merges the
 * blocks and records, for each, the sum of the heights before it. lineTop, blockHeight and hitTest
 * then read that sum through binary searches over the blocks alone.
 */
#include "core/utils/diff_row_layout.h"

#include <algorithm>

// A negative count gives an empty layout, and the row height is at least 1, so hitTest never
// divides by zero.
DiffRowLayout::DiffRowLayout(int lineCount, int rowHeight)
    : m_lineCount(qMax(0, lineCount))
    , m_rowHeight(qMax(1, rowHeight))
{}

void DiffRowLayout::setBlocks(QList<Block> blocks)
{
    // Stable, so blocks of one line are summed in the order given; the merge below needs the
    // blocks of each line next to each other.
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block &a, const Block &b) { return a.line < b.line; });
    m_blocks.clear();
    m_heightBefore.clear();
    int sum = 0;
    for (const Block &block : std::as_const(blocks)) {
        if (block.height <= 0 || block.line < 0 || block.line >= m_lineCount)
            continue;
        if (!m_blocks.isEmpty() && m_blocks.last().line == block.line) {
            m_blocks.last().height += block.height;
        } else {
            m_heightBefore.append(sum);
            m_blocks.append(block);
        }
        sum += block.height;
    }
}

qsizetype DiffRowLayout::firstBlockFrom(int line) const
{
    const auto it = std::lower_bound(m_blocks.cbegin(), m_blocks.cend(), line,
                                     [](const Block &block, int value) { return block.line < value; });
    return it - m_blocks.cbegin();
}

int DiffRowLayout::totalHeight() const
{
    const int blocks = m_blocks.isEmpty() ? 0 : m_heightBefore.last() + m_blocks.last().height;
    return m_lineCount * m_rowHeight + blocks;
}

int DiffRowLayout::lineTop(int line) const
{
    const qsizetype k = firstBlockFrom(line);
    const int before = k < m_blocks.size() ? m_heightBefore.at(k) : totalHeight() - m_lineCount * m_rowHeight;
    return line * m_rowHeight + before;
}

int DiffRowLayout::blockHeight(int line) const
{
    const qsizetype k = firstBlockFrom(line);
    return k < m_blocks.size() && m_blocks.at(k).line == line ? m_blocks.at(k).height : 0;
}

DiffRowLayout::Hit DiffRowLayout::hitTest(int y) const
{
    if (y < 0 || y >= totalHeight())
        return {};
    // The first block that ends below y.
    qsizetype low = 0;
    qsizetype high = m_blocks.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        const Block &block = m_blocks.at(mid);
        // A block ends at the bottom of its own line's row plus every block height up to and
        // including its own.
        const int end = (block.line + 1) * m_rowHeight + m_heightBefore.at(mid) + block.height;
        if (end <= y)
            low = mid + 1;
        else
            high = mid;
    }
    if (low < m_blocks.size()) {
        const Block &block = m_blocks.at(low);
        const int top = (block.line + 1) * m_rowHeight + m_heightBefore.at(low);
        if (y >= top)
            return {block.line, true, y - top};
    }
    // In the rows after the blocks before `low`.
    const int before = low > 0 ? m_heightBefore.at(low - 1) + m_blocks.at(low - 1).height : 0;
    const int line = (y - before) / m_rowHeight;
    return {line, false, y - before - line * m_rowHeight};
}
