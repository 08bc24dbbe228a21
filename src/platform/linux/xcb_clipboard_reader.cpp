/*
 * Reads every form of an X selection's current content into a list of PasteboardRepresentation,
 * using a private X connection and a hidden window of its own. XcbClipboardReader::read runs on a
 * serial executor and opens a Session there the first time, then keeps it. Session::read asks the
 * owner for TARGETS and turns the offered atoms into names. chooseClipboardForms and
 * readClipboardForms then pick the forms and their byte budgets, and convert fetches each one.
 * convert asks the owner to write the form into a property on the hidden window, waits for
 * SelectionNotify, and reads the property either whole or, for INCR, piece by piece. Every wait is
 * bounded by one overall deadline and by a shorter timeout per answer.
 */
#include "platform/linux/xcb_clipboard_reader.h"

#include "platform/linux/xcb_connection.h"
#include "support/serial_executor.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace tovalit {

namespace {

using Clock = std::chrono::steady_clock;

// One conversion's outcome: the bytes, or why there are none.
using Transfer = ClipboardTransfer;

} // namespace

// Holds the connection, the hidden window, the interned atoms and an atom-name cache for one
// selection.
class XcbClipboardReader::Session {
public:
    // Nothing when there is no X server.
    static std::unique_ptr<Session> open(const QByteArray &selection);
    ~Session();

    QList<PasteboardRepresentation> read(const ClipboardReadLimits &limits);

private:
    Session(std::shared_ptr<XcbConnection> x, const QByteArray &selection);

    // One round trip; XCB_NONE when the server gives no reply.
    xcb_atom_t intern(const char *name);
    // Asks the server about each atom at most once per session. A failed lookup is cached too, as
    // an empty name.
    QString atomName(xcb_atom_t atom);
    Transfer convert(xcb_atom_t target, Clock::time_point deadline, qint64 budget,
                     std::chrono::milliseconds answerTimeout);
    Transfer readIncrementally(Clock::time_point deadline, qint64 budget,
                               std::chrono::milliseconds answerTimeout);
    // The next event `accept` takes, or nothing by `deadline`.
    XcbReply<xcb_generic_event_t>
    waitForEvent(Clock::time_point deadline,
                 const std::function<bool(const xcb_generic_event_t *)> &accept);
    // Drops queued events, so that a late SelectionNotify or PropertyNotify left over from an
    // earlier conversion is not taken as the answer to this one.
    void discardEvents();

    std::shared_ptr<XcbConnection> m_x;
    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_selectionAtom;
    xcb_atom_t m_targets;
    xcb_atom_t m_incr;
    // The property on m_window that owners write converted data into; it is deleted before each
    // conversion.
    xcb_atom_t m_property;
    QHash<xcb_atom_t, QString> m_names;
};

std::unique_ptr<XcbClipboardReader::Session>
XcbClipboardReader::Session::open(const QByteArray &selection) {
    auto x = XcbConnection::open();
    if (!x)
        return nullptr;
    return std::unique_ptr<Session>(new Session(std::move(x), selection));
}

XcbClipboardReader::Session::Session(std::shared_ptr<XcbConnection> x, const QByteArray &selection)
    : m_x(std::move(x))
    , m_connection(m_x->connection()) {
    // An unmapped window of our own receives the converted data.
    m_window = xcb_generate_id(m_connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A 1×1 input-only window that is never mapped. Only property changes are selected, because
    // INCR pieces arrive as PropertyNotify; SelectionNotify is sent to the requestor without any
    // mask.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_x->root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    // Four round trips. An atom that fails to intern stays XCB_NONE.
    m_selectionAtom = intern(selection.constData());
    m_targets = intern("TARGETS");
    m_incr = intern("INCR");
    m_property = intern("_TOVALIT_CLIPBOARD_SNAPSHOT");
}

XcbClipboardReader::Session::~Session() {
    if (m_window != XCB_NONE) {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
}

xcb_atom_t XcbClipboardReader::Session::intern(const char *name) {
    auto reply = xcbReply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : XCB_NONE;
}

QString XcbClipboardReader::Session::atomName(xcb_atom_t atom) {
    const auto known = m_names.constFind(atom);
    if (known != m_names.cend())
        return *known;
    // On failure the name stays empty and is cached as such.
    auto reply = xcbReply(
        xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    QString name;
    if (reply)
        name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                   xcb_get_atom_name_name_length(reply.get()));
    m_names.insert(atom, name);
    return name;
}

void XcbClipboardReader::Session::discardEvents() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection))
        std::free(event);
}

// Events that `accept` rejects are freed and lost, so callers only wait for one kind of event at a
// time.
XcbReply<xcb_generic_event_t> XcbClipboardReader::Session::waitForEvent(
    Clock::time_point deadline, const std::function<bool(const xcb_generic_event_t *)> &accept) {
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            auto owned = xcbReply(event);
            if (accept(event))
                return owned;
        }
        // A broken connection ends the wait at once, so the loop does not spin until the deadline.
        if (xcb_connection_has_error(m_connection))
            return xcbReply<xcb_generic_event_t>(nullptr);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return xcbReply<xcb_generic_event_t>(nullptr);
        pollfd descriptor{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        // The +1 rounds the remaining time up: 2.7 ms is cast down to 2 and poll then waits 3 ms,
        // so it does not wake just before the deadline. An early or interrupted return simply
        // loops.
        poll(&descriptor, 1, int(left.count()) + 1);
    }
}

Transfer XcbClipboardReader::Session::convert(xcb_atom_t target, Clock::time_point deadline,
                                              qint64 budget,
                                              std::chrono::milliseconds answerTimeout) {
    discardEvents();
    // Deleting first means a value left from an earlier transfer cannot be read as this answer.
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_convert_selection(m_connection, m_window, m_selectionAtom, target, m_property,
                          XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    // The earlier of the two bounds: with 5 s left overall and a 1 s answer timeout, the owner
    // gets 1 s.
    const auto answered = std::min(deadline, Clock::now() + answerTimeout);
    auto event = waitForEvent(answered, [this](const xcb_generic_event_t *e) {
        // Masking with 0x7f clears the bit the server sets on events sent by another client, which
        // is how owners deliver SelectionNotify.
        return (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<const xcb_selection_notify_event_t *>(e)->requestor == m_window;
    });
    if (!event)
        return {std::nullopt, QStringLiteral("no answer from the owner"), true};
    const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event.get());
    // An owner that cannot convert answers with no property.
    if (notify->property == XCB_NONE)
        return {std::nullopt, QStringLiteral("refused by the owner"), false};

    // The size first, so an oversized form is never transferred.
    auto head = xcbReply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    if (!head)
        return {std::nullopt, QStringLiteral("unreadable"), false};
    if (head->type == m_incr)
        return readIncrementally(deadline, budget, answerTimeout);
    // The property is deleted so the oversized value does not stay on the server.
    if (qint64(head->bytes_after) > budget) {
        xcb_delete_property(m_connection, m_window, m_property);
        return {std::nullopt,
                QStringLiteral("larger than the snapshot keeps (%1 bytes)").arg(head->bytes_after),
                false};
    }
    // delete=1 removes the property as it is read. The length is in 4-byte units, rounded up: 10
    // bytes asks for (10+3)/4 = 3 units, and the server returns only the 10.
    auto whole = xcbReply(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         (head->bytes_after + 3) / 4),
        nullptr));
    if (!whole)
        return {std::nullopt, QStringLiteral("unreadable"), false};
    return {QByteArray(static_cast<const char *>(xcb_get_property_value(whole.get())),
                       xcb_get_property_value_length(whole.get())),
            {},
            false};
}

// Each piece the owner writes comes as a new value of m_property. Reading it with delete asks for
// the next piece, and an empty piece ends the transfer.
Transfer XcbClipboardReader::Session::readIncrementally(Clock::time_point deadline, qint64 budget,
                                                        std::chrono::milliseconds answerTimeout) {
    // The owner announced the size it expects to send.
    auto announcement = xcbReply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_window, m_property, m_incr, 0, 1),
        nullptr));
    // Only when the announcement carries at least 4 bytes. Without it the size is checked piece by
    // piece below.
    if (announcement && xcb_get_property_value_length(announcement.get()) >= 4) {
        quint32 announced = 0;
        // memcpy avoids an unaligned read.
        std::memcpy(&announced, xcb_get_property_value(announcement.get()), 4);
        if (qint64(announced) > budget) {
            // Leaving the property in place tells the owner nothing more
            // is wanted; it gives up on its own.
            return {std::nullopt,
                    QStringLiteral("larger than the snapshot keeps (%1 bytes)").arg(announced),
                    false};
        }
    }
    // Deleting the announcement asks for the first piece.
    discardEvents();
    xcb_delete_property(m_connection, m_window, m_property);
    xcb_flush(m_connection);
    QByteArray data;
    for (;;) {
        // The timeout applies per piece, so an owner that keeps sending steadily can go on until
        // the overall deadline.
        const auto answered = std::min(deadline, Clock::now() + answerTimeout);
        auto event = waitForEvent(answered, [this](const xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(e);
            return notify->window == m_window && notify->atom == m_property &&
                   notify->state == XCB_PROPERTY_NEW_VALUE;
        });
        if (!event)
            return {std::nullopt, QStringLiteral("the owner stopped sending"), true};
        // Asks for one unit more than the remaining budget allows, capped at 2^28 bytes. With 1000
        // bytes left this is 251 units, or 1004 bytes, so a piece too large shows up as data over
        // budget or as bytes_after > 0.
        auto piece = xcbReply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             quint32(std::min<qint64>(budget - data.size(), 1 << 28) / 4 + 1)),
            nullptr));
        xcb_flush(m_connection);
        if (!piece)
            return {std::nullopt, QStringLiteral("unreadable"), false};
        const int length = xcb_get_property_value_length(piece.get());
        // A zero-length piece marks the end of the transfer.
        if (length == 0)
            return {data, {}, false};
        data.append(static_cast<const char *>(xcb_get_property_value(piece.get())), length);
        if (data.size() > budget || piece->bytes_after > 0)
            return {std::nullopt,
                    QStringLiteral("larger than the snapshot keeps (over %1 bytes)").arg(budget),
                    false};
    }
}

QList<PasteboardRepresentation>
XcbClipboardReader::Session::read(const ClipboardReadLimits &limits) {
    // One deadline for TARGETS and for every form read after it.
    const auto deadline = Clock::now() + limits.totalTime;
    auto owner = xcbReply(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_selectionAtom), nullptr));
    // No owner yields an empty list, not a failure entry.
    if (!owner || owner->owner == XCB_NONE)
        return {};

    QList<PasteboardRepresentation> result;
    // TARGETS gets the whole size limit and its own first-answer timeout.
    const Transfer targets =
        convert(m_targets, deadline, limits.sizeLimit, limits.firstAnswerTimeout);
    if (!targets.data) {
        // A failed TARGETS read is reported as the only entry.
        result.append({QStringLiteral("TARGETS"), std::nullopt, targets.failure});
        return result;
    }
    // The reply is a list of 32-bit atoms; trailing bytes short of a whole atom are dropped.
    QList<xcb_atom_t> offered(targets.data->size() / qsizetype(sizeof(xcb_atom_t)));
    std::memcpy(offered.data(), targets.data->constData(),
                size_t(offered.size()) * sizeof(xcb_atom_t));
    QHash<QString, xcb_atom_t> atoms;
    QStringList names;
    // Keeps the owner's order and the first atom for each name, so a name offered twice is read
    // once.
    for (xcb_atom_t atom : std::as_const(offered)) {
        const QString name = atomName(atom);
        if (!atoms.contains(name)) {
            atoms.insert(name, atom);
            names.append(name);
        }
    }

    result.append(readClipboardForms(
        chooseClipboardForms(names), limits.sizeLimit,
        [deadline] { return Clock::now() >= deadline; },
        [&](qsizetype, const ClipboardFormChoice &choice, qint64 budget) {
            // Each chosen form is converted with the budget readClipboardForms gives it, under the
            // same deadline.
            return convert(atoms.value(choice.name), deadline, budget, limits.answerTimeout);
        }));
    return result;
}

XcbClipboardReader::XcbClipboardReader(ClipboardReadLimits limits, QByteArray selection)
    : m_limits(limits)
    , m_selection(std::move(selection))
    , m_executor(std::make_unique<SerialExecutor>(QStringLiteral("Tovalit clipboard reader"))) {}

XcbClipboardReader::~XcbClipboardReader() = default;

QCoro::Task<QList<PasteboardRepresentation>> XcbClipboardReader::read() {
    // The session is made, used and kept on the executor's thread only.
    return m_executor->run([this] {
        // When no X server can be reached the session stays null, and the next read tries again.
        if (!m_session)
            m_session = Session::open(m_selection);
        return m_session ? m_session->read(m_limits) : QList<PasteboardRepresentation>{};
    });
}

} // namespace tovalit
