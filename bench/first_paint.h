#pragma once

class QWidget;

namespace benchdata {

// Shows `window` and runs the event loop until `painted` has had its first paint; the time it
// took in milliseconds, or -1 when it did not paint within 30 s. `cpuMs`, when given, receives
// the processor time the calling thread spent meanwhile: on a busy machine the wall time also
// holds the time the thread waited for a processor.
double showUntilPainted(QWidget &window, QWidget *painted, double *cpuMs = nullptr);

// Processor time of the calling thread, in milliseconds.
double threadCpuMs();

} // namespace benchdata
