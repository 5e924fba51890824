#pragma once

#include <QString>
#include <QTemporaryFile>

// Catches what the process writes to standard output while it lives.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    // What was written so far; standard output is given back first.
    QString text();

private:
    void restore();

    QTemporaryFile m_file;
    int m_saved = -1;
};
