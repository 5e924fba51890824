#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// Whole-file texts by "<ref>:<path>", kept for the life of a screen. A key held without a
// text is the host's definite answer that it has no such file there, so it is not asked
// again; a read that failed stores nothing and is tried again. A read under way is not
// started twice. A cache given a limit keeps that many texts at most, dropping the oldest
// stored first.
class WholeFileCache {
public:
    WholeFileCache() = default;
    explicit WholeFileCache(qsizetype limit) : m_limit(limit) {}

    static QString key(const QString &ref, const QString &path) { return ref + u':' + path; }

    bool contains(const QString &key) const { return m_texts.contains(key); }
    // None when absent or held without a text.
    std::optional<QString> text(const QString &key) const { return m_texts.value(key); }
    bool isLoading(const QString &key) const { return m_loading.contains(key); }
    // Neither held nor under way.
    bool needsFetch(const QString &key) const { return !contains(key) && !isLoading(key); }
    qsizetype size() const { return m_texts.size(); }

    void begin(const QString &key) { m_loading.insert(key); }
    void store(const QString &key, const std::optional<QString> &text)
    {
        m_loading.remove(key);
        if (m_limit && !m_texts.contains(key))
            m_order.append(key);
        m_texts.insert(key, text);
        while (m_limit && m_order.size() > *m_limit)
            m_texts.remove(m_order.takeFirst());
    }
    void abandon(const QString &key) { m_loading.remove(key); }

private:
    QHash<QString, std::optional<QString>> m_texts;
    QSet<QString> m_loading;
    std::optional<qsizetype> m_limit;
    // Keys by the time they were first stored; kept only under a limit.
    QStringList m_order;
};
