#include "core/errors/exception.h"

QString errorText(const std::exception &error)
{
    if (const auto *plain = dynamic_cast<const Exception *>(&error))
        return plain->toString();
    return QString::fromUtf8(error.what());
}
