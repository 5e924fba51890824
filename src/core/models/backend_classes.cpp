/*
 * Fills the Parse object registry with one class name to C++ type pair for each backend class the
 * app reads. Every pair but the last uses the type's own ClassName; the user type is mapped under
 * the library's user class name instead.
 */
#include "core/models/backend_classes.h"

#include <parse/object_registry.h>

// Each call sets one mapping and none depends on another, so the order of the calls does not
// matter.
void registerParseSubClasses()
{
    using parse::ObjectRegistry;
    ObjectRegistry::registerSubclass<ParseUserRepository>(ParseUserRepository::ClassName);
    ObjectRegistry::registerSubclass<ParseRepository>(ParseRepository::ClassName);
    ObjectRegistry::registerSubclass<ParseReview>(ParseReview::ClassName);
    ObjectRegistry::registerSubclass<ParseReviewUser>(ParseReviewUser::ClassName);
    ObjectRegistry::registerSubclass<ParseReviewAgent>(ParseReviewAgent::ClassName);
    ObjectRegistry::registerSubclass<ParseReviewCommit>(ParseReviewCommit::ClassName);
    ObjectRegistry::registerSubclass<ParseAgent>(ParseAgent::ClassName);
    ObjectRegistry::registerSubclass<ParseReviewAnnotation>(ParseReviewAnnotation::ClassName);
    ObjectRegistry::registerSubclass<KorvalenNotification>(KorvalenNotification::ClassName);
    ObjectRegistry::registerSubclass<ParseInvitation>(ParseInvitation::ClassName);
    // The signed-in user and every user pointer come back with their display name.
    ObjectRegistry::registerSubclass<KorvalenUser>(parse::ParseUser::ClassName);
}
