#include "mac/app/service_locator.h"

void *ServiceLocator::instanceOf(std::type_index type, const char *name)
{
    auto found = m_entries.find(type);
    if (found == m_entries.end())
        throw ServiceNotRegistered(std::string("no service registered: ") + name);
    // References into the map stay valid while a factory looks up or registers others.
    Entry &entry = found->second;
    if (!entry.instance) {
        if (entry.building)
            throw std::logic_error(std::string("service needs itself to be built: ") + name);
        entry.building = true;
        std::shared_ptr<void> instance;
        try {
            instance = entry.factory();
        } catch (...) {
            entry.building = false;
            throw;
        }
        entry.building = false;
        if (!instance)
            throw std::logic_error(std::string("service factory built nothing: ") + name);
        entry.instance = std::move(instance);
        m_buildOrder.push_back(type);
    }
    return entry.instance.get();
}

void ServiceLocator::reset()
{
    // Newest first: a service may still use, while it goes, the services it was built from.
    while (!m_buildOrder.empty()) {
        const std::type_index type = m_buildOrder.back();
        m_buildOrder.pop_back();
        auto found = m_entries.find(type);
        if (found != m_entries.end())
            found->second.instance.reset();
    }
    m_entries.clear();
}

ServiceLocator &locator()
{
    static ServiceLocator instance;
    return instance;
}
