#include "platform/linux/linux_insertion_platform.h"

#include "platform/display_session.h"
#include "platform/linux/qt_clipboard_pasteboard.h"
#include "platform/linux/wayland_data_control_selection.h"
#include "platform/linux/wayland_session_pasteboard.h"
#include "platform/linux/xcb_connection.h"
#include "platform/linux/xtest_key_sender.h"

#include <QFileInfo>

#include <sys/socket.h>
#include <wayland-client.h>

namespace tovalit {

namespace {

// The compositor clears the X server's active window while one of its own
// windows has the focus.
bool xWindowHasFocus(XcbConnection &x) {
    xcb_window_t active = XCB_NONE;
    return xcb_ewmh_get_active_window_reply(x.ewmh(),
                                            xcb_ewmh_get_active_window(x.ewmh(), x.screenNumber()),
                                            &active, nullptr) &&
           active != XCB_NONE;
}

// The compositor of the Wayland session, as the credentials of the other
// end of its socket name it; nothing where none answers.
std::optional<qint32> waylandCompositorProcess() {
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return std::nullopt;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool named = getsockopt(wl_display_get_fd(display), SOL_SOCKET, SO_PEERCRED, &peer,
                                  &size) == 0 &&
                       peer.pid > 0;
    wl_display_disconnect(display);
    return named ? std::optional<qint32>(peer.pid) : std::nullopt;
}

// GNOME's compositor, whole or on its own.
bool readsEveryClipboardItTakes(qint32 compositor) {
    const QString executable =
        QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(compositor)).symLinkTarget())
            .fileName();
    return executable == QLatin1String("gnome-shell") || executable == QLatin1String("mutter");
}

} // namespace

InsertionPlatform makeLinuxInsertionPlatform() {
    auto xClipboard = std::make_shared<QtClipboardPasteboard>();
    std::shared_ptr<Pasteboard> pasteboard = xClipboard;
    if (DisplaySession::fromEnvironment().wayland) {
        std::shared_ptr<XcbConnection> x = XcbConnection::open();
        auto selection = WaylandDataControlSelection::connect(QtClipboardPasteboard::ownWriteType);
        if (x && selection) {
            pasteboard = std::make_shared<WaylandSessionPasteboard>(
                std::move(pasteboard), std::move(selection), [x] { return xWindowHasFocus(*x); });
        } else if (const std::optional<qint32> compositor = waylandCompositorProcess()) {
            // Without a clipboard of the session's own to write, ours gets
            // there only through the compositor's taking of the X server's.
            xClipboard->setSessionBridge({*compositor, readsEveryClipboardItTakes(*compositor)});
        }
    }
    return InsertionPlatform{std::move(pasteboard), XTestKeySender::open(),
                             std::make_shared<QtClipboardPasteboard>(
                                 ClipboardReadLimits{}, QtClipboardPasteboard::Selection::primary)};
}

} // namespace tovalit
