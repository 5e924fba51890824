#pragma once

#include <string>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// A lookup of a type that was never registered: a fault in the wiring, not in the user's data.
class ServiceNotRegistered : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The process-wide registry of services. Every registration is a lazy singleton: its factory
// runs on the first lookup of the type, and every later lookup gives the same instance until
// reset(). Services are destroyed in the reverse order of their creation, so a service goes
// before the services it took from the locator.
class ServiceLocator {
public:
    template <typename T>
    using Factory = std::function<std::shared_ptr<T>()>;

    ServiceLocator() = default;
    ServiceLocator(const ServiceLocator &) = delete;
    ServiceLocator &operator=(const ServiceLocator &) = delete;
    ~ServiceLocator() { reset(); }

    // Registers `T`. A type registered again before its first lookup takes the new factory
    // (tests swap in their own); once it was built, registering it again is a wiring fault.
    template <typename T>
    void registerLazySingleton(Factory<T> factory)
    {
        const std::type_index type(typeid(T));
        auto found = m_entries.find(type);
        if (found != m_entries.end() && found->second.instance)
            throw std::logic_error(std::string("service already built: ") + typeid(T).name());
        Entry entry;
        entry.factory = [factory = std::move(factory)]() -> std::shared_ptr<void> { return factory(); };
        m_entries[type] = std::move(entry);
    }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) != 0;
    }

    // Whether the singleton of `T` has been built.
    template <typename T>
    bool isBuilt() const
    {
        auto found = m_entries.find(std::type_index(typeid(T)));
        return found != m_entries.end() && found->second.instance;
    }

    // The singleton of `T`, built now when this is its first lookup. Throws
    // ServiceNotRegistered for a type without a registration.
    template <typename T>
    T &get()
    {
        return *static_cast<T *>(instanceOf(std::type_index(typeid(T)), typeid(T).name()));
    }

    // Destroys every built service, newest first, and forgets every registration.
    void reset();

private:
    struct Entry {
        std::function<std::shared_ptr<void>()> factory;
        std::shared_ptr<void> instance;
        bool building = false;
    };

    void *instanceOf(std::type_index type, const char *name);

    std::unordered_map<std::type_index, Entry> m_entries;
    // Built types, oldest first.
    std::vector<std::type_index> m_buildOrder;
};

// The one locator of the application.
ServiceLocator &locator();
