/*
 * Points file descriptor 1 at a temporary file while the object lives, and keeps a duplicate of
 * the earlier descriptor so it can be put back.
 */
#include "support/stdout_capture.h"

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    m_file.open();
    // Flushing before each dup2 makes buffered stdio output land on the side it was written to.
    std::fflush(stdout);
    m_saved = dup(STDOUT_FILENO);
    dup2(m_file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    restore();
}

QString StdoutCapture::text()
{
    restore();
    m_file.seek(0);
    return QString::fromUtf8(m_file.readAll());
}

void StdoutCapture::restore()
{
    // m_saved is -1 once restored, so text() followed by the destructor restores only once.
    if (m_saved < 0)
        return;
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
    m_saved = -1;
}
