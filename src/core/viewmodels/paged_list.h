#pragma once

#include <QList>
#include <QtGlobal>
#include <optional>

// A host list read page by page from page 1, kPageSize entries a page; a page of fewer ends
// it. The owner awaits each page itself and hands the answer back with the ticket it was
// given: an answer whose ticket a newer first page has overtaken is dropped.
template <typename T, typename Key>
class PagedList {
public:
    static constexpr int kPageSize = 30;

    struct Ticket {
        quint64 generation = 0;
        int page = 1;
    };

    const QList<T> &items() const { return m_items; }
    int page() const { return m_page; }
    bool hasMore() const { return m_hasMore; }
    bool isLoading() const { return m_isLoading; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // A first page for this key is under way, so asking again would only repeat it.
    bool isLoadingFirst(const Key &key) const { return m_isLoading && m_loadingKey == key; }
    bool isCurrent(const Ticket &ticket) const { return ticket.generation == m_generation; }

    // Page 1 from now on; a next page under way is forgotten.
    Ticket beginFirst(const Key &key)
    {
        m_loadingKey = key;
        m_isLoading = true;
        m_isLoadingMore = false;
        m_page = 1;
        m_hasMore = true;
        return Ticket{++m_generation, 1};
    }
    // On a failure the list and hasMore stay as they were.
    void finishFirst(QList<T> items)
    {
        m_hasMore = items.size() >= kPageSize;
        m_items = std::move(items);
        m_isLoading = false;
    }
    void failFirst() { m_isLoading = false; }

    // None while any page is loading or when there is no more. A first page that is still
    // loading would replace the list under a next page read from the old one.
    std::optional<Ticket> beginMore()
    {
        if (m_isLoading || m_isLoadingMore || !m_hasMore)
            return std::nullopt;
        m_isLoadingMore = true;
        ++m_page;
        return Ticket{m_generation, m_page};
    }
    void finishMore(const QList<T> &items)
    {
        QList<T> all = m_items;
        all.append(items);
        m_items = std::move(all);
        m_hasMore = items.size() >= kPageSize;
        m_isLoadingMore = false;
    }
    // The page number goes back, so the next attempt asks for the same page.
    void failMore()
    {
        --m_page;
        m_isLoadingMore = false;
    }

private:
    QList<T> m_items;
    int m_page = 1;
    bool m_hasMore = true;
    bool m_isLoading = false;
    bool m_isLoadingMore = false;
    quint64 m_generation = 0;
    std::optional<Key> m_loadingKey;
};
