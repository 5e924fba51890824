#pragma once

// For test executables that use the real Secret Service: unless the process already runs
// inside the private D-Bus session of scripts/with-session-bus, it runs itself again
// inside one, so a test never reads or writes the user's own keyring.
void ensurePrivateSessionBus(int argc, char *argv[]);
