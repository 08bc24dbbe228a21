/*
 * Watches Qt's own X connection for SelectionRequest events on one selection and reports each one
 * to a callback, leaving Qt to answer it. The constructor interns the selection, TARGETS and
 * TIMESTAMP atoms on that connection, and installs the filter only when the selection atom was
 * obtained; the destructor removes it under the same condition. nameOf, processOf and ownerProcess
 * make round trips on the same connection to name atoms and to find the processes behind windows.
 */
#include "platform/linux/xcb_clipboard_request_watch.h"

#include "platform/linux/xcb_client_process.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace tovalit {

namespace {

// Null when there is no GUI application or the platform is not xcb.
xcb_connection_t *qtConnection() {
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// 0 on failure; the reply is freed here.
quint32 intern(xcb_connection_t *connection, const char *name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

XcbClipboardRequestWatch::XcbClipboardRequestWatch(QByteArray selection,
                                                   std::function<void(Request)> onRequest)
    : m_onRequest(std::move(onRequest)) {
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return;
    m_selection = intern(connection, selection.constData());
    m_targets = intern(connection, "TARGETS");
    m_timestamp = intern(connection, "TIMESTAMP");
    // Without the selection atom no filter is installed, and the callback is never called.
    if (m_selection)
        QCoreApplication::instance()->installNativeEventFilter(this);
}

XcbClipboardRequestWatch::~XcbClipboardRequestWatch() {
    // The application may already be gone when the watch is destroyed late.
    if (m_selection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XcbClipboardRequestWatch::nativeEventFilter(const QByteArray &eventType, void *message,
                                                 qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Clearing the 0x80 send-event bit also matches requests that other clients sent by SendEvent.
    if ((event->response_type & ~0x80) != XCB_SELECTION_REQUEST)
        return false;
    const auto *request = static_cast<const xcb_selection_request_event_t *>(message);
    if (request->selection == m_selection)
        m_onRequest(Request{request->requestor, request->target,
                            request->target != m_targets && request->target != m_timestamp});
    // Qt still answers it.
    return false;
}

QByteArray XcbClipboardRequestWatch::nameOf(quint32 atom) const {
    xcb_connection_t *connection = qtConnection();
    // Atom 0 has no name, so the round trip is skipped.
    if (!connection || atom == 0)
        return {};
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr),
        &std::free);
    if (!reply)
        return {};
    return QByteArray(xcb_get_atom_name_name(reply.get()),
                      xcb_get_atom_name_name_length(reply.get()));
}

std::optional<qint32> XcbClipboardRequestWatch::processOf(quint32 window) const {
    return xcbClientProcess(qtConnection(), window);
}

std::optional<qint32> XcbClipboardRequestWatch::ownerProcess() const {
    xcb_connection_t *connection = qtConnection();
    // 0 means the selection atom was never interned.
    if (!connection || m_selection == 0)
        return std::nullopt;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_selection),
                                      nullptr),
        &std::free);
    // Nobody holds the selection, so there is no process to name.
    if (!reply || reply->owner == XCB_NONE)
        return std::nullopt;
    return xcbClientProcess(connection, reply->owner);
}

} // namespace tovalit
