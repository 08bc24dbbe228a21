/*
 * Finds the local process id of the X client that created each window, using the X-Resource
 * extension's client-id query. xcbClientProcesses sends one query per window before reading any
 * reply, and processIn decodes each reply. Results are index-aligned with the input, and an entry
 * stays nullopt when there is no connection, no extension, a zero window or no positive pid.
 */
#include "platform/linux/xcb_client_process.h"

#include <cstdlib>
#include <memory>
#include <xcb/res.h>

namespace tovalit {

namespace {

std::optional<qint32> processIn(xcb_connection_t *connection,
                                xcb_res_query_client_ids_cookie_t cookie) {
    // XCB allocates the reply with malloc, so it is freed with std::free on every return.
    std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> reply(
        xcb_res_query_client_ids_reply(connection, cookie, nullptr), &std::free);
    if (!reply)
        return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
        // Reads only ids that carry the local-client-pid mask and have at least one value word.
        if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
            xcb_res_client_id_value_value_length(ids.data) < 1)
            continue;
        const qint32 pid = qint32(*xcb_res_client_id_value_value(ids.data));
        // The first positive pid wins; zero and negative values are passed over.
        if (pid > 0)
            return pid;
    }
    return std::nullopt;
}

} // namespace

std::optional<qint32> xcbClientProcess(xcb_connection_t *connection, quint32 window) {
    return xcbClientProcesses(connection, {window}).front();
}

std::vector<std::optional<qint32>> xcbClientProcesses(xcb_connection_t *connection,
                                                      const std::vector<quint32> &windows) {
    std::vector<std::optional<qint32>> processes(windows.size());
    if (!connection)
        return processes;
    // Without the extension every entry stays nullopt, and nothing is sent.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return processes;
    std::vector<std::optional<xcb_res_query_client_ids_cookie_t>> asked(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        // Window 0 is never queried, so its slot stays empty.
        if (windows[i] == 0)
            continue;
        xcb_res_client_id_spec_t wanted{windows[i], XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
        asked[i] = xcb_res_query_client_ids(connection, 1, &wanted);
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        if (asked[i])
            processes[i] = processIn(connection, *asked[i]);
    }
    return processes;
}

} // namespace tovalit
