#pragma once

#include <QtGlobal>

#include <optional>

struct xcb_connection_t;

namespace tovalit {

// The process of the X client that made `window`, as the X server knows it
// (X-Resource, one round trip): a program that sets no _NET_WM_PID on its
// windows, as Xt and Xaw programs do not, is named all the same. Nothing
// for a client on another machine, a server without the extension, or once
// the client has gone.
std::optional<qint32> xcbClientProcess(xcb_connection_t *connection, quint32 window);

} // namespace tovalit
