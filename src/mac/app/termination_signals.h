#pragma once

#include <functional>

// Ends the application's event loop cleanly (QCoreApplication::quit) when the process gets
// SIGTERM or SIGINT, so that a service manager, `kill` or Ctrl+C shut it down like Quit does:
// the windows and services are torn down and the exit code is 0. Call once the application
// object exists; later calls do nothing.
void quitOnTerminationSignals();

// What the signal does instead of ending the event loop at once (the application's quit
// path, which ends its agent runs first). Empty: the event loop ends.
void setTerminationHandler(std::function<void()> handler);
