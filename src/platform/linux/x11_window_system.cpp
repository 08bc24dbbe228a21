/*
 * Answers questions about the windows and applications of an X11 desktop by sending XCB requests
 * on a shared connection and reading the window manager's EWMH properties. Each query walks the
 * stacking client list. clientWindowsFrontToBack reverses that list and pairs each window with its
 * owning process, and focus, application lookup, activation and the on-screen listing all build on
 * it. Where a whole list is handled, every cookie is sent before any reply is read, so the list
 * costs about one round trip. An application's name and identifier come from the window's
 * WM_CLASS, through the desktop entry index when it matches, else from the class names themselves.
 */
#include "platform/linux/x11_window_system.h"

#include "platform/linux/xcb_client_process.h"
#include "platform/linux/xcb_connection.h"

#include <QSet>

#include <vector>
#include <xcb/xcb_icccm.h>

namespace tovalit {

namespace {

// The processes of `windows`, in their order: each as the X server names
// the client that made it, which is how the readers of our clipboard are
// named too. _NET_WM_PID only where the server cannot tell (a client on
// another machine): a program in a PID namespace of its own writes there a
// number only that namespace knows (1, often), which matches nothing here.
// Every question goes out before any answer is read.
std::vector<std::optional<qint32>> windowOwners(XcbConnection &x,
                                                const std::vector<xcb_window_t> &windows) {
    // One _NET_WM_PID cookie per window, index-aligned with `windows`. These are queued before
    // xcbClientProcesses sends and reads its own batch, so they are answered meanwhile.
    std::vector<xcb_get_property_cookie_t> said;
    said.reserve(windows.size());
    for (const xcb_window_t window : windows)
        said.push_back(xcb_ewmh_get_wm_pid(x.ewmh(), window));
    std::vector<std::optional<qint32>> owners = xcbClientProcesses(x.connection(), windows);
    for (size_t i = 0; i < windows.size(); ++i) {
        uint32_t pid = 0;
        // The property only fills a gap: a process the server reported wins, and a zero pid counts
        // as no answer. The reply call comes first in the condition, so every cookie is redeemed
        // even when its answer goes unused.
        if (xcb_ewmh_get_wm_pid_reply(x.ewmh(), said[i], &pid, nullptr) && pid != 0 && !owners[i])
            owners[i] = qint32(pid);
    }
    return owners;
}

std::optional<qint32> windowOwner(XcbConnection &x, xcb_window_t window) {
    // Single-window form of the batch; the result holds exactly one entry for the one window
    // passed.
    return windowOwners(x, {window}).front();
}

std::optional<QString> windowTitle(XcbConnection &x, xcb_window_t window) {
    // The legacy request is sent only after this one fails, so the second round trip happens only
    // for windows without a readable _NET_WM_NAME.
    xcb_ewmh_get_utf8_strings_reply_t name{};
    if (xcb_ewmh_get_wm_name_reply(x.ewmh(), xcb_ewmh_get_wm_name(x.ewmh(), window), &name,
                                   nullptr)) {
        // Built from the reported length before the reply is wiped, since wiping frees the buffer
        // `strings` points into.
        QString title = QString::fromUtf8(name.strings, int(name.strings_len));
        xcb_ewmh_get_utf8_strings_reply_wipe(&name);
        return title;
    }
    xcb_icccm_get_text_property_reply_t legacy{};
    if (xcb_icccm_get_wm_name_reply(x.connection(), xcb_icccm_get_wm_name(x.connection(), window),
                                    &legacy, nullptr)) {
        // WM_NAME is decoded with the local 8-bit encoding.
        QString title = QString::fromLocal8Bit(legacy.name, int(legacy.name_len));
        xcb_icccm_get_text_property_reply_wipe(&legacy);
        return title;
    }
    // An empty name property gives an empty string. nullopt means neither property could be read.
    return std::nullopt;
}

// What the window list asks of each window, all sent before any reply is
// read.
struct WindowQueries {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    // Translating the window's (0, 0) to root coordinates gives its screen origin; geometry's own
    // x and y are relative to the parent.
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t type;
    xcb_get_property_cookie_t state;
    // Asked under the atom that opacityAtom looked up once for the whole listing.
    xcb_get_property_cookie_t opacity;
};

// only_if_exists is 0, so the atom is created if the server lacks it. A failed request yields
// XCB_NONE.
xcb_atom_t opacityAtom(xcb_connection_t *c) {
    const char name[] = "_NET_WM_WINDOW_OPACITY";
    auto reply =
        xcbReply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof(name) - 1, name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

// Sends all six requests for one window without waiting; shownWindow redeems every cookie later.
WindowQueries askAbout(XcbConnection &x, xcb_window_t window, xcb_atom_t opacity) {
    xcb_connection_t *c = x.connection();
    return WindowQueries{
        xcb_get_window_attributes(c, window),
        xcb_get_geometry(c, window),
        xcb_translate_coordinates(c, window, x.root(), 0, 0),
        xcb_ewmh_get_wm_window_type(x.ewmh(), window),
        xcb_ewmh_get_wm_state(x.ewmh(), window),
        xcb_get_property(c, 0, window, opacity, XCB_ATOM_CARDINAL, 0, 1),
    };
}

// The layer by the first of the window's types that sets one: docks above
// everything, other helper windows above normal windows and dialogs.
// Nothing for the desktop, which is not a window here.
std::optional<int> layerOf(XcbConnection &x, xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t types{};
    // A type property that cannot be read counts as an ordinary window, layer 0.
    if (!xcb_ewmh_get_wm_window_type_reply(x.ewmh(), cookie, &types, nullptr))
        return 0;
    std::optional<int> layer = 0;
    for (uint32_t t = 0; t < types.atoms_len; ++t) {
        const xcb_atom_t type = types.atoms[t];
        // Normal and dialog types do not decide, so a later type can still set the layer: [DIALOG,
        // DOCK] gives 20, [DIALOG] gives 0.
        if (type == x.ewmh()->_NET_WM_WINDOW_TYPE_NORMAL ||
            type == x.ewmh()->_NET_WM_WINDOW_TYPE_DIALOG)
            continue;
        if (type == x.ewmh()->_NET_WM_WINDOW_TYPE_DESKTOP)
            layer = std::nullopt;
        else
            layer = type == x.ewmh()->_NET_WM_WINDOW_TYPE_DOCK ? 20 : 3;
        break;
    }
    // Reached on every path that got a reply, including the break, so the atom list is always
    // released.
    xcb_ewmh_get_atoms_reply_wipe(&types);
    return layer;
}

bool isHidden(XcbConnection &x, xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t states{};
    if (!xcb_ewmh_get_wm_state_reply(x.ewmh(), cookie, &states, nullptr))
        return false;
    bool hidden = false;
    // Any _NET_WM_STATE_HIDDEN entry makes the window hidden. A missing or unreadable state
    // property counts as shown.
    for (uint32_t s = 0; s < states.atoms_len; ++s)
        hidden = hidden || states.atoms[s] == x.ewmh()->_NET_WM_STATE_HIDDEN;
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return hidden;
}

double alphaOf(xcb_connection_t *c, xcb_get_property_cookie_t cookie) {
    auto opacity = xcbReply(xcb_get_property_reply(c, cookie, nullptr));
    // Anything but one 32-bit CARDINAL means fully opaque; this includes an absent property and
    // the XCB_NONE atom. The value length is in bytes.
    if (!opacity || opacity->type != XCB_ATOM_CARDINAL ||
        xcb_get_property_value_length(opacity.get()) != 4)
        return 1.0;
    const uint32_t value = *static_cast<uint32_t *>(xcb_get_property_value(opacity.get()));
    // Maps the full 32-bit range onto 0..1: 0xffffffff gives 1.0, 0x7fffffff about 0.5, and 0
    // gives 0.0.
    return double(value) / double(0xffffffffu);
}

// The window as the list shows it, from the answers to what was asked of
// it; nothing unless it is on screen: mapped, not hidden, and not the
// desktop. Every answer is read either way.
std::optional<WindowInfo> shownWindow(XcbConnection &x, xcb_window_t window,
                                      std::optional<qint32> process, const WindowQueries &asked) {
    xcb_connection_t *c = x.connection();
    auto attributes = xcbReply(xcb_get_window_attributes_reply(c, asked.attributes, nullptr));
    auto geometry = xcbReply(xcb_get_geometry_reply(c, asked.geometry, nullptr));
    auto origin = xcbReply(xcb_translate_coordinates_reply(c, asked.origin, nullptr));
    const std::optional<int> layer = layerOf(x, asked.type);
    const bool hidden = isHidden(x, asked.state);
    const double alpha = alphaOf(c, asked.opacity);
    // A failed attributes request, a window not viewable, a desktop-typed window or a hidden one
    // is dropped.
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !layer || hidden)
        return std::nullopt;
    WindowInfo info;
    info.windowNumber = window;
    info.ownerProcessIdentifier = process;
    info.layer = *layer;
    info.alpha = alpha;
    // Bounds keep their default when either reply failed. Width and height come from geometry and
    // exclude the border.
    if (geometry && origin)
        info.bounds = QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    // The title costs its own one or two round trips per shown window, outside the batch.
    info.name = windowTitle(x, window);
    return info;
}

} // namespace

X11WindowSystem::X11WindowSystem(std::shared_ptr<XcbConnection> connection,
                                 std::shared_ptr<DesktopEntryIndex> desktopEntries)
    : m_connection(std::move(connection))
    , m_desktopEntries(std::move(desktopEntries)) {}

QList<X11WindowSystem::ClientWindow> X11WindowSystem::clientWindowsFrontToBack() {
    QList<ClientWindow> result;
    // No connection gives an empty list, which every public method built on it treats as no
    // windows.
    if (!m_connection)
        return result;
    XcbConnection &x = *m_connection;
    xcb_ewmh_get_windows_reply_t list{};
    // If the window manager does not publish _NET_CLIENT_LIST_STACKING for this screen, the list
    // is empty.
    if (!xcb_ewmh_get_client_list_stacking_reply(
            x.ewmh(), xcb_ewmh_get_client_list_stacking(x.ewmh(), x.screenNumber()), &list,
            nullptr))
        return result;
    // Copied out before the reply is wiped, because wiping frees the buffer list.windows points
    // into.
    const std::vector<xcb_window_t> windows(list.windows, list.windows + list.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&list);
    // Owners are looked up in stacking order, and the reversal below walks both vectors with the
    // same index, so window i stays paired with owner i.
    const std::vector<std::optional<qint32>> owners = windowOwners(x, windows);
    // The stacking list runs bottom to top.
    for (size_t i = windows.size(); i-- > 0;)
        result.append(ClientWindow{windows[i], owners[i]});
    return result;
}

std::optional<quint32> X11WindowSystem::focusedClientWindow() {
    if (!m_connection)
        return std::nullopt;
    XcbConnection &x = *m_connection;
    xcb_window_t active = XCB_NONE;
    // The window manager's _NET_ACTIVE_WINDOW is returned as is, without checking it against the
    // client list.
    if (xcb_ewmh_get_active_window_reply(
            x.ewmh(), xcb_ewmh_get_active_window(x.ewmh(), x.screenNumber()), &active, nullptr) &&
        active != XCB_NONE)
        return active;
    // Without the window manager's word, the input focus: it may sit on a
    // child of the client window, so climb to the one the list knows.
    auto focus = xcbReply(
        xcb_get_input_focus_reply(x.connection(), xcb_get_input_focus(x.connection()), nullptr));
    // PointerRoot focus names no window, so there is nothing to climb from.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return std::nullopt;
    QSet<quint32> clients;
    for (const ClientWindow &client : clientWindowsFrontToBack())
        clients.insert(client.window);
    xcb_window_t window = focus->focus;
    // Stops after 32 levels, at the root, or when a tree query fails. For focus on a direct child
    // of a client, step 0 misses, the parent is the client, and step 1 returns it.
    for (int depth = 0; depth < 32 && window != XCB_NONE && window != x.root(); ++depth) {
        if (clients.contains(window))
            return window;
        auto tree = xcbReply(
            xcb_query_tree_reply(x.connection(), xcb_query_tree(x.connection(), window), nullptr));
        if (!tree)
            break;
        window = tree->parent;
    }
    return std::nullopt;
}

std::optional<RunningApplication> X11WindowSystem::applicationOf(quint32 window,
                                                                 qint32 processIdentifier) {
    // The process id is always set and this always returns a value. Only the name and the
    // identifier depend on WM_CLASS.
    RunningApplication application;
    application.processIdentifier = processIdentifier;
    XcbConnection &x = *m_connection;
    xcb_icccm_get_wm_class_reply_t windowClass{};
    if (xcb_icccm_get_wm_class_reply(x.connection(), xcb_icccm_get_wm_class(x.connection(), window),
                                     &windowClass, nullptr)) {
        // Both names are copied into QStrings before the wipe frees the reply's buffer.
        const QString instance = QString::fromLocal8Bit(windowClass.instance_name);
        const QString className = QString::fromLocal8Bit(windowClass.class_name);
        xcb_icccm_get_wm_class_reply_wipe(&windowClass);
        std::optional<DesktopEntry> entry;
        if (m_desktopEntries)
            entry = m_desktopEntries->entryForWindowClass(instance, className);
        if (entry) {
            application.localizedName = entry->name;
            application.bundleIdentifier = entry->id;
        } else {
            // Without a matching entry the class name wins over the instance name: instance
            // "navigator", class "Navigator" gives "Navigator" for both fields. When both are
            // empty, name and identifier are left unset.
            const QString known = className.isEmpty() ? instance : className;
            if (!known.isEmpty()) {
                application.localizedName = known;
                application.bundleIdentifier = known;
            }
        }
    }
    return application;
}

std::optional<RunningApplication> X11WindowSystem::frontmostApplication() {
    const auto window = focusedClientWindow();
    if (!window)
        return std::nullopt;
    // A focused window with no known owner yields no application, since applicationOf needs a
    // process id.
    const std::optional<qint32> processIdentifier = windowOwner(*m_connection, *window);
    if (!processIdentifier)
        return std::nullopt;
    return applicationOf(*window, *processIdentifier);
}

std::optional<WindowInfo> X11WindowSystem::focusedWindow() {
    const auto window = focusedClientWindow();
    if (!window)
        return std::nullopt;
    XcbConnection &x = *m_connection;
    xcb_connection_t *c = x.connection();
    // Both requests are queued before windowOwner's own round trips, so they are answered
    // meanwhile.
    const auto geometryCookie = xcb_get_geometry(c, *window);
    const auto originCookie = xcb_translate_coordinates(c, *window, x.root(), 0, 0);
    // Unlike onScreenWindows, layer and alpha are not set here, and no visibility check is made.
    WindowInfo info;
    info.windowNumber = *window;
    info.ownerProcessIdentifier = windowOwner(x, *window);
    auto geometry = xcbReply(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    auto origin = xcbReply(xcb_translate_coordinates_reply(c, originCookie, nullptr));
    if (geometry && origin)
        info.bounds = QRectF(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    info.name = windowTitle(x, *window);
    return info;
}

std::optional<RunningApplication> X11WindowSystem::runningApplication(qint32 processIdentifier) {
    // The list runs front to back, so the process's frontmost window names the application. A
    // process with no client window gives nothing.
    for (const ClientWindow &client : clientWindowsFrontToBack()) {
        if (client.processIdentifier == processIdentifier)
            return applicationOf(client.window, processIdentifier);
    }
    return std::nullopt;
}

QList<RunningApplication> X11WindowSystem::runningApplications(const QString &bundleIdentifier) {
    QList<RunningApplication> result;
    QSet<qint32> seen;
    for (const ClientWindow &client : clientWindowsFrontToBack()) {
        // Windows with unknown owners are skipped, and each process is judged once, by its
        // frontmost window.
        if (!client.processIdentifier || seen.contains(*client.processIdentifier))
            continue;
        seen.insert(*client.processIdentifier);
        auto application = applicationOf(client.window, *client.processIdentifier);
        // The identifier must equal the one asked for exactly, case included.
        if (application && application->bundleIdentifier == bundleIdentifier)
            result.append(*application);
    }
    return result;
}

bool X11WindowSystem::activate(const RunningApplication &application) {
    for (const ClientWindow &client : clientWindowsFrontToBack()) {
        // Matching is by process id alone, so the frontmost window of the process is the one
        // activated and raised.
        if (client.processIdentifier != application.processIdentifier)
            continue;
        XcbConnection &x = *m_connection;
        // Source indication 2 (a pager): the window manager then grants the
        // request even though another application has the focus.
        xcb_ewmh_request_change_active_window(x.ewmh(), x.screenNumber(), client.window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                              XCB_NONE);
        // Also restacks the window above its siblings directly, besides asking the window manager.
        const uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(x.connection(), client.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // True only means both requests were written out. xcb_flush returns a value of 0 or less
        // when the connection has failed, and neither request is confirmed.
        return xcb_flush(x.connection()) > 0;
    }
    return false;
}

QList<WindowInfo> X11WindowSystem::onScreenWindows() {
    QList<WindowInfo> result;
    if (!m_connection)
        return result;
    XcbConnection &x = *m_connection;
    const QList<ClientWindow> clients = clientWindowsFrontToBack();
    // Every request first, then every reply: one round trip for the list.
    const xcb_atom_t opacity = opacityAtom(x.connection());
    std::vector<WindowQueries> asked;
    asked.reserve(size_t(clients.size()));
    for (const ClientWindow &client : clients)
        asked.push_back(askAbout(x, client.window, opacity));
    // clients and asked share indices, so each window reads its own replies. The result keeps
    // front-to-back order, without the windows shownWindow drops.
    for (qsizetype i = 0; i < clients.size(); ++i) {
        if (std::optional<WindowInfo> info =
                shownWindow(x, clients[i].window, clients[i].processIdentifier, asked[size_t(i)]))
            result.append(*info);
    }
    return result;
}

} // namespace tovalit
