#include "core/models/commit_file.h"
