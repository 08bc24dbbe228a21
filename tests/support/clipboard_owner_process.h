#pragma once

#include <QProcess>

#include <chrono>
#include <thread>

namespace tovalit::testing {

// Another application's process that holds a clipboard (xclip, wl-copy)
// for as long as it runs, for the desktop tests.
class ClipboardOwnerProcess {
public:
    // Stops the process in its tracks, still owning the clipboard: an
    // application that hangs. Resumed before it is stopped for good.
    void hang();
    // Stops it as hang() does and lets it go on `after` later: an
    // application busy for a moment that still answers.
    void hangFor(std::chrono::milliseconds after);

protected:
    // The process starts a group of its own: what it starts to serve a
    // paste goes with it.
    ClipboardOwnerProcess();
    ~ClipboardOwnerProcess();
    ClipboardOwnerProcess(const ClipboardOwnerProcess &) = delete;
    ClipboardOwnerProcess &operator=(const ClipboardOwnerProcess &) = delete;

    QProcess m_process;

private:
    bool m_hung = false;
    std::thread m_resumer;
};

} // namespace tovalit::testing
