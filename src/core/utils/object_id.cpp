/*
 * Checks that an id is 1 to 64 characters long and holds only ASCII letters and digits.
 */
#include "core/utils/object_id.h"

bool isValidObjectId(const QString &id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}
