/*
 * Keeps one process-wide table from backend class names to factories of typed objects. create
 * looks a name up and falls back to a plain ParseUser or ParseObject when nothing usable is
 * registered. A factory that returns null or an object of another class is logged and bypassed.
 */
#include "parse/object_registry.h"

#include "parse/parse_object.h"
#include "parse/parse_user.h"

#include <QLoggingCategory>

namespace parse {

Q_LOGGING_CATEGORY(lcRegistry, "parse.registry", QtInfoMsg)

namespace {
// A function-local static is built on first use, so registration works even when called from other
// static initializers.
QHash<QString, ObjectRegistry::Factory> &factories()
{
    static QHash<QString, ObjectRegistry::Factory> registered;
    return registered;
}
} // namespace

void ObjectRegistry::registerSubclass(const QString &className, const Factory &factory)
{
    factories().insert(className, factory);
}

void ObjectRegistry::unregisterSubclass(const QString &className)
{
    factories().remove(className);
}

bool ObjectRegistry::isRegistered(const QString &className)
{
    return factories().contains(className);
}

std::shared_ptr<ParseObject> ObjectRegistry::create(const QString &className)
{
    const auto it = factories().constFind(className);
    // A registered but empty std::function is treated like no registration.
    if (it != factories().constEnd() && *it) {
        std::shared_ptr<ParseObject> object = (*it)();
        if (object && object->className() == className)
            return object;
        qCWarning(lcRegistry) << "The factory registered for" << className
                              << "made an object of another class; using a plain object";
    }
    // The user class still yields a ParseUser without a registration, so callers can cast the
    // result to ParseUser.
    if (className == ParseUser::ClassName)
        return std::make_shared<ParseUser>();
    return std::make_shared<ParseObject>(className);
}

} // namespace parse
