#pragma once

#include "core/errors/exception.h"

// A tutorial that could not be started; its message is shown as it stands.
class TutorialException : public Exception {
public:
    using Exception::Exception;
};
