/*
 * Holds the collapsed flag in memory and mirrors it to storage. Every change emits changed.
 */
#include "core/services/sidebar_service.h"

#include "core/services/storage_service.h"

namespace {
const QString collapsedKey = QStringLiteral("sidebar_collapsed");
} // namespace

SidebarService::SidebarService(StorageService &storage, QObject *parent) : QObject(parent), m_storage(storage) {}

QCoro::Task<> SidebarService::initialize()
{
    const std::optional<QString> stored = co_await m_storage.getString(collapsedKey);
    // Both a missing entry and any text other than "true" give false.
    m_isCollapsed = stored == QStringLiteral("true");
    Q_EMIT changed();
}

QCoro::Task<> SidebarService::toggleCollapsed()
{
    m_isCollapsed = !m_isCollapsed;
    std::exception_ptr failure;
    try {
        co_await m_storage.saveString(collapsedKey, m_isCollapsed ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (...) {
        failure = std::current_exception();
    }
    // The flipped value is kept even when saving fails; it is not rolled back before the error is
    // rethrown.
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}
