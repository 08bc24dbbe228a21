#include "platform/linux/xcb_client_process.h"

#include <cstdlib>
#include <memory>
#include <xcb/res.h>

namespace tovalit {

std::optional<qint32> xcbClientProcess(xcb_connection_t *connection, quint32 window) {
    if (!connection || window == 0)
        return std::nullopt;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present)
        return std::nullopt;
    xcb_res_client_id_spec_t wanted{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    std::unique_ptr<xcb_res_query_client_ids_reply_t, decltype(&std::free)> reply(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &wanted),
                                       nullptr),
        &std::free);
    if (!reply)
        return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem;
         xcb_res_client_id_value_next(&ids)) {
        if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
            xcb_res_client_id_value_value_length(ids.data) < 1)
            continue;
        const qint32 pid = qint32(*xcb_res_client_id_value_value(ids.data));
        if (pid > 0)
            return pid;
    }
    return std::nullopt;
}

} // namespace tovalit
