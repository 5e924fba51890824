#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

class StorageService;

// Whether the windows' sidebar is collapsed, kept in the storage service across launches.
class SidebarService : public QObject {
    Q_OBJECT
public:
    explicit SidebarService(StorageService &storage, QObject *parent = nullptr);

    // False until initialize has run.
    bool isCollapsed() const { return m_isCollapsed; }

    // Reads the stored state: collapsed exactly when "sidebar_collapsed" holds "true".
    QCoro::Task<> initialize();
    // Flips the state and stores it. Listeners hear of the new state even when storing
    // fails; the failure then passes to the caller.
    QCoro::Task<> toggleCollapsed();

Q_SIGNALS:
    void changed();

private:
    StorageService &m_storage;
    bool m_isCollapsed = false;
};
