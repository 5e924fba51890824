/*
 * Formats an error for logs as its numeric code followed by its message.
 */
#include "parse/parse_error.h"

namespace parse {

QString ParseError::toString() const
{
    return QStringLiteral("ParseError(%1): %2").arg(code).arg(message);
}

} // namespace parse
