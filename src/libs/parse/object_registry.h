#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace parse {

class ParseObject;

// Factories of typed subclasses by backend class name. One registry serves the process:
// every object the client builds (query results, included pointers, live events, the
// current user) comes from here; an unregistered class gives a plain ParseObject.
class ObjectRegistry {
public:
    using Factory = std::function<std::shared_ptr<ParseObject>()>;

    // Registering a name again replaces its factory. The factory makes an empty object
    // whose className() is className.
    static void registerSubclass(const QString &className, const Factory &factory);
    template <typename T>
    static void registerSubclass(const QString &className)
    {
        registerSubclass(className, [] { return std::make_shared<T>(); });
    }
    static void unregisterSubclass(const QString &className);
    static bool isRegistered(const QString &className);

    // An empty object of the typed class registered for className, or a plain ParseObject.
    static std::shared_ptr<ParseObject> create(const QString &className);
};

} // namespace parse
