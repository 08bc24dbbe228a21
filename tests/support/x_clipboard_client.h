#pragma once

#include "tests/support/clipboard_owner_process.h"

#include <QClipboard>
#include <QString>

#include <memory>
#include <optional>

namespace tovalit::testing {

// Another application on the X clipboard (xclip in a process of its own),
// for the desktop tests. Waiting happens with the event loop running, so
// this process can serve the clipboard while the other one reads it.
class XClipboardClient final : public ClipboardOwnerProcess {
public:
    // Takes the clipboard with `text` and serves it until it loses the
    // clipboard or the object goes; waits (bounded) until the clipboard is
    // its own. A failure is reported to the test and gives nothing.
    static std::unique_ptr<XClipboardClient> copy(const QString &text);
    // The same with PRIMARY: the user selected `text` in another
    // application, for a middle click (or xterm's Shift+Insert) to paste.
    static std::unique_ptr<XClipboardClient> select(const QString &text);

    // What a paste into another application gets now; nothing when the
    // clipboard holds no text.
    static std::optional<QString> paste();
    // What a middle click pastes now (PRIMARY).
    static std::optional<QString> pastePrimary();
    // The process of the X client that owns the clipboard (or PRIMARY)
    // now, as the X server knows it.
    static std::optional<qint32> ownerProcess(QClipboard::Mode mode);

private:
    XClipboardClient() = default;
    static std::unique_ptr<XClipboardClient> own(QClipboard::Mode mode, const QString &text);
    static std::optional<QString> pasteFrom(const QString &selection);
};

} // namespace tovalit::testing
