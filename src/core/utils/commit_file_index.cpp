#include "core/utils/commit_file_index.h"

CommitFileIndex::CommitFileIndex(QList<CommitFile> files) : m_files(std::move(files))
{
    m_firstByName.reserve(m_files.size());
    // From the back, so that the first of equal names is the one that stays.
    for (qsizetype i = m_files.size() - 1; i >= 0; --i)
        m_firstByName.insert(m_files.at(i).filename, i);
}

const CommitFile *CommitFileIndex::find(const QString &filename) const
{
    const auto it = m_firstByName.constFind(filename);
    return it == m_firstByName.cend() ? nullptr : &m_files.at(*it);
}
