/*
 * Runs the test binary again through scripts/with-session-bus, with its original arguments after
 * the script path, unless KORVALEN_IN_SESSION_BUS is "1".
 */
#include "support/session_bus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

void ensurePrivateSessionBus(int argc, char *argv[])
{
    const char *inside = std::getenv("KORVALEN_IN_SESSION_BUS");
    if (inside && std::strcmp(inside, "1") == 0)
        return;
    static char script[] = KORVALEN_SOURCE_DIR "/scripts/with-session-bus";
    std::vector<char *> args{script};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    // execv returns only when it failed, so the lines after it report the error and end the
    // process.
    execv(script, args.data());
    std::perror("cannot run scripts/with-session-bus");
    std::exit(1);
}
