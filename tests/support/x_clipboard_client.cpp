/*
 * Drives the X selections through the xclip command line tool. A test can hold CLIPBOARD or
 * PRIMARY as its own process, read either one back, and find which process owns a selection. own
 * starts xclip in the foreground and writes the text. It then polls ownerProcess and QClipboard
 * until xclip's own process is the owner and the text reads back. The returned object keeps that
 * xclip process in m_process.
 */
#include "tests/support/x_clipboard_client.h"

#include "src/platform/linux/xcb_client_process.h"
#include "tests/support/run_task.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace tovalit::testing {

std::optional<qint32> XClipboardClient::ownerProcess(QClipboard::Mode mode) {
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    const char *selection = mode == QClipboard::Selection ? "PRIMARY" : "CLIPBOARD";
    // XCB reply structures are allocated with malloc, hence std::free as the deleter.
    // only_if_exists is 0, so the atom is created if it is missing. A null error pointer means an
    // error shows up as a null reply.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection.get(),
                              xcb_intern_atom(connection.get(), 0,
                                              uint16_t(std::strlen(selection)), selection),
                              nullptr),
        &std::free);
    if (!atom)
        return std::nullopt;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection.get(),
                                      xcb_get_selection_owner(connection.get(), atom->atom),
                                      nullptr),
        &std::free);
    // No owner, or a failed request, counts the same as an unowned selection.
    if (!owner || owner->owner == XCB_NONE)
        return std::nullopt;
    // The owner window is mapped to its client's process id through xcbClientProcess.
    return xcbClientProcess(connection.get(), owner->owner);
}

std::unique_ptr<XClipboardClient> XClipboardClient::copy(const QString &text) {
    return own(QClipboard::Clipboard, text);
}

std::unique_ptr<XClipboardClient> XClipboardClient::select(const QString &text) {
    return own(QClipboard::Selection, text);
}

std::unique_ptr<XClipboardClient> XClipboardClient::own(QClipboard::Mode mode,
                                                        const QString &text) {
    const QString selection =
        mode == QClipboard::Selection ? QStringLiteral("primary") : QStringLiteral("clipboard");
    std::unique_ptr<XClipboardClient> client(new XClipboardClient);
    // In the foreground it chats about every request it serves.
    client->m_process.setStandardOutputFile(QProcess::nullDevice());
    client->m_process.setStandardErrorFile(QProcess::nullDevice());
    // -quiet keeps it in the foreground, where we can stop it.
    client->m_process.start(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), selection, QStringLiteral("-i")});
    if (!client->m_process.waitForStarted(5000)) {
        ADD_FAILURE() << "could not start xclip";
        return nullptr;
    }
    client->m_process.write(text.toUtf8());
    // Closing stdin marks the end of the text, which xclip needs before it takes the selection.
    client->m_process.closeWriteChannel();
    // Until xclip's own process owns it: the same text may still be on
    // offer from someone else, as GNOME's compositor keeps what the last
    // owner (an earlier test's xclip) served after it has gone.
    const qint32 xclip = qint32(client->m_process.processId());
    std::optional<qint32> owner;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!waitUntil(
            [&] {
                owner = ownerProcess(mode);
                // Both checks must hold: the owner pid alone could match before the text reads
                // back through Qt, and the text alone could come from a lingering earlier owner.
                return owner == xclip && clipboard->text(mode) == text;
            },
            "xclip to own the selection")) {
        ADD_FAILURE() << "owner process=" << owner.value_or(0) << " xclip=" << xclip
                      << " text=" << clipboard->text(mode).toStdString()
                      << " xclip state=" << int(client->m_process.state());
        return nullptr;
    }
    return client;
}

std::optional<QString> XClipboardClient::paste() {
    return pasteFrom(QStringLiteral("clipboard"));
}

std::optional<QString> XClipboardClient::pastePrimary() {
    return pasteFrom(QStringLiteral("primary"));
}

std::optional<QString> XClipboardClient::pasteFrom(const QString &selection) {
    QProcess reader;
    reader.start(QStringLiteral("xclip"),
                 {QStringLiteral("-o"), QStringLiteral("-selection"), selection,
                  QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    if (!reader.waitForStarted(5000)) {
        ADD_FAILURE() << "could not start xclip";
        return std::nullopt;
    }
    // This process may be the owner that has to answer.
    if (!waitUntil([&] { return reader.state() == QProcess::NotRunning; }, "xclip -o to finish"))
        return std::nullopt;
    if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return std::nullopt;
    // Any abnormal exit or non-zero exit code yields nullopt, so an unreadable selection and a
    // failed read look the same. Otherwise the output is decoded as UTF-8 without trimming.
    return QString::fromUtf8(reader.readAllStandardOutput());
}

} // namespace tovalit::testing
