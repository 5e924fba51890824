#pragma once

#include <QStringView>
#include <QtGlobal>
#include <optional>

// The kind of a parsed patch line; the diff panel picks prefix, number column and colours by it.
enum class DiffLineType : quint8 { header, addition, deletion, context };

// One line of a parsed patch; immutable. `content` views the patch text that the
// DiffLineList holding the line keeps alive: keep the list (or a copy of it) with the line,
// or take content().toString(), when the line has to outlive it. Packed into 32 bytes, as
// a large diff holds hundreds of thousands of them.
class DiffLine {
public:
    DiffLine() = default;
    DiffLine(QStringView content, DiffLineType type, std::optional<int> oldLineNumber, std::optional<int> newLineNumber,
             int position)
        : m_content(content)
        , m_position(position)
        , m_oldLineNumber(oldLineNumber.value_or(0))
        , m_newLineNumber(newLineNumber.value_or(0))
        , m_type(type)
        , m_hasOldLineNumber(oldLineNumber.has_value())
        , m_hasNewLineNumber(newLineNumber.has_value())
    {}

    // Without its "+", "-" or " "; a header line whole.
    QStringView content() const { return m_content; }
    DiffLineType type() const { return m_type; }
    // Set on deletion and context lines.
    std::optional<int> oldLineNumber() const
    {
        return m_hasOldLineNumber ? std::optional<int>(m_oldLineNumber) : std::nullopt;
    }
    // Set on addition and context lines.
    std::optional<int> newLineNumber() const
    {
        return m_hasNewLineNumber ? std::optional<int>(m_newLineNumber) : std::nullopt;
    }
    // 1-based index among all lines of the patch text, the skipped ones included.
    int position() const { return m_position; }

    friend bool operator==(const DiffLine &a, const DiffLine &b)
    {
        return a.m_type == b.m_type && a.m_position == b.m_position && a.oldLineNumber() == b.oldLineNumber()
            && a.newLineNumber() == b.newLineNumber() && a.m_content == b.m_content;
    }

private:
    QStringView m_content;
    int m_position = 0;
    int m_oldLineNumber = 0;
    int m_newLineNumber = 0;
    DiffLineType m_type = DiffLineType::context;
    bool m_hasOldLineNumber = false;
    bool m_hasNewLineNumber = false;
};

static_assert(sizeof(DiffLine) <= 32);
