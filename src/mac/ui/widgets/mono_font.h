#pragma once

#include <QFont>

// The monospaced font of hashes, numbers and paths: "SF Mono", else "Menlo", else "Monaco",
// else the system's fixed font.
QFont monoFont(int pixelSize);
