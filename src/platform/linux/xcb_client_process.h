#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

struct xcb_connection_t;

namespace tovalit {

// The process of the X client that made `window`, as the X server knows it
// (X-Resource, one round trip): the process as this machine numbers it,
// whatever the program says of itself. A program that sets no _NET_WM_PID
// on its windows, as Xt and Xaw programs do not, is named all the same, and
// so is one in a PID namespace of its own (a sandboxed application), whose
// _NET_WM_PID is a number only that namespace knows. Nothing for a client
// on another machine, a server without the extension, or once the client
// has gone.
std::optional<qint32> xcbClientProcess(xcb_connection_t *connection, quint32 window);
// The same for each of `windows`, in their order, all asked before any
// answer is read.
std::vector<std::optional<qint32>> xcbClientProcesses(xcb_connection_t *connection,
                                                      const std::vector<quint32> &windows);

} // namespace tovalit
