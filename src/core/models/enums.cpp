/*
 * Builds the InvalidEnumValue message, quoting only the text's first 64 characters.
 */
#include "core/models/enums.h"

InvalidEnumValue::InvalidEnumValue(std::string_view enumName, const QString &text)
    : std::invalid_argument(std::string(enumName) + ": no value named \"" + text.left(64).toStdString() + "\"")
{}
