#pragma once

// Ends the application's event loop cleanly (QCoreApplication::quit) when the process gets
// SIGTERM or SIGINT, so that a service manager, `kill` or Ctrl+C shut it down like Quit does:
// the windows and services are torn down and the exit code is 0. Call once the application
// object exists; later calls do nothing.
void quitOnTerminationSignals();
