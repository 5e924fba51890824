#pragma once

class QWidget;

namespace benchdata {

// Shows `window` and runs the event loop until `painted` has had its first paint; the time it
// took in milliseconds, or -1 when it did not paint within 30 s.
double showUntilPainted(QWidget &window, QWidget *painted);

} // namespace benchdata
