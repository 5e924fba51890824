/*
 * Builds a GeneralException, keeping the bare message beside the prefixed what() text.
 */
#include "core/models/general_exception.h"

GeneralException::GeneralException(const QString &message)
    : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString())
    , m_message(message)
{
}
