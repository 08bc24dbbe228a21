/*
 * Wraps a private D-Bus connection to the accessibility bus, whose address it asks of the session
 * bus, and turns AT-SPI method calls and replies into plain values: objects, integers, rectangles,
 * state bits and text. connectIfEnabled() has to succeed first; until then message() sends
 * nothing, and every call answers nothing. Each call goes through message() and answer(), which
 * pause a service that missed a deadline and send it a probe, so later calls skip it until it
 * answers or the pause ends. Per-service caches (process identifiers, text units, which services
 * have answered extents or points) live until the next reconnection, which clears them.
 */
#include "platform/linux/atspi_bus.h"

#include "platform/focus_search.h"
#include "platform/linux/atspi_focus_tracker.h"
#include "platform/linux/atspi_text_offsets.h"
#include "platform/linux/atspi_wire.h"

#include <QAtomicInt>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QThread>

#include <algorithm>
#include <limits>

namespace tovalit {

namespace {

using namespace atspiwire;

// The registry's root lists the applications, and an object in its service is the desktop, which
// parent() treats as no parent.
const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
// The path AT-SPI gives where no object stands; objectFrom() and objectsFrom() drop it.
const QString nullPath = QStringLiteral("/org/a11y/atspi/null");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString hypertextInterface = QStringLiteral("org.a11y.atspi.Hypertext");
const QString hyperlinkInterface = QStringLiteral("org.a11y.atspi.Hyperlink");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Children beyond this many are never read: the searches above never get
// that far, and listing a huge table can stall the application itself.
constexpr qint64 maxChildrenRead = 1000;
// Calls sent before their replies are awaited, at most.
constexpr qsizetype maxCallsInFlight = 64;
// How long an application's first answers of where text stands may take
// to be more than nothing.
constexpr qint64 extentsWarmUpMs = 300;
// How long an application that missed a deadline is left alone.
constexpr qint64 unresponsivePauseMs = 2000;

// Properties.Get wraps its value in a D-Bus variant: one level is unwrapped, and any other value
// is returned as it is.
QVariant unwrapVariant(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>())
        return qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// Reads one (service, path) structure; empty service, empty path or the null path give nothing.
std::optional<AtspiObject> objectFrom(const QVariant &value) {
    const QVariant plain = unwrapVariant(value);
    if (plain.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto argument = qvariant_cast<QDBusArgument>(plain);
    if (argument.currentType() != QDBusArgument::StructureType)
        return std::nullopt;
    QString service;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> service >> path;
    argument.endStructure();
    if (service.isEmpty() || path.path().isEmpty() || path.path() == nullPath)
        return std::nullopt;
    return AtspiObject{service, path.path()};
}

// Reads an array of (service, path) structures; an entry with an empty service or the null path is
// skipped, not failed, so the list may come back shorter than the array.
std::optional<QList<AtspiObject>> objectsFrom(const QVariant &value) {
    const QVariant plain = unwrapVariant(value);
    if (plain.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    const auto argument = qvariant_cast<QDBusArgument>(plain);
    if (argument.currentType() != QDBusArgument::ArrayType)
        return std::nullopt;
    QList<AtspiObject> objects;
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        if (!service.isEmpty() && path.path() != nullPath)
            objects.append(AtspiObject{service, path.path()});
    }
    argument.endArray();
    return objects;
}

// Accepts whatever QVariant can turn into a 64-bit integer after unwrapping, so a reply given as
// int or uint reads alike.
std::optional<qint64> integerFrom(const QVariant &value) {
    const QVariant plain = unwrapVariant(value);
    bool ok = false;
    const qint64 number = plain.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// The counter is shared by every bus in the process, so each connection opened gets a name of its
// own; QDBusConnection::connectToBus under a name already open would hand back that older
// connection.
QString nextConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("tovalit-atspi-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

// Accepts a rectangle as four separate integer arguments or as one structure of integers; anything
// that does not yield exactly four numbers gives nothing (three arguments leave the list empty, a
// five-field structure leaves five).
std::optional<QRect> atspiwire::rectFrom(const QVariantList &arguments) {
    QList<qint64> numbers;
    if (arguments.size() == 4) {
        for (const QVariant &argument : arguments) {
            auto number = integerFrom(argument);
            if (!number)
                return std::nullopt;
            numbers.append(*number);
        }
    } else if (arguments.size() == 1) {
        const QVariant plain = unwrapVariant(arguments.first());
        if (plain.metaType() != QMetaType::fromType<QDBusArgument>())
            return std::nullopt;
        const auto argument = qvariant_cast<QDBusArgument>(plain);
        // The structure is read one int at a time until its end, so a structure of any length is
        // counted before the check below.
        argument.beginStructure();
        while (!argument.atEnd()) {
            int number = 0;
            argument >> number;
            numbers.append(number);
        }
        argument.endStructure();
    }
    if (numbers.size() != 4)
        return std::nullopt;
    return QRect(int(numbers[0]), int(numbers[1]), int(numbers[2]), int(numbers[3]));
}

// The connection starts unnamed and unconnected, so isConnected() is false and message() refuses
// every call until connectIfEnabled() connects; the clock measures the pause deadlines.
AtspiBus::AtspiBus(int callTimeoutMilliseconds)
    : m_callTimeout(callTimeoutMilliseconds)
    , m_connectionName(nextConnectionName())
    , m_connection(QString()) {
    m_clock.start();
}

// Only a bus that once connected has a named connection to drop.
AtspiBus::~AtspiBus() {
    if (!m_address.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
}

bool AtspiBus::standsWithoutAnswer(const QDBusMessage &reply) const {
    // The bus's launcher answers late on a busy desktop: no answer in time
    // says nothing of the bus, and the connection made to it before still
    // stands. Without one, nothing tells that the bus is there.
    const QString error = reply.errorName();
    const bool late = error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                      error == QLatin1String("org.freedesktop.DBus.Error.Timeout");
    return late && !m_address.isEmpty() && m_connection.isConnected();
}

// Asks the session bus's launcher whether accessibility is on and where its bus is, then connects
// there under a fresh name. Returns true while a connection to that bus is open, so it can be
// called again and again: the same address keeps the connection, its caches and its focus tracker.
bool AtspiBus::connectIfEnabled() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    const QString busService = QStringLiteral("org.a11y.Bus");
    const QString busPath = QStringLiteral("/org/a11y/bus");
    QDBusMessage status = QDBusMessage::createMethodCall(busService, busPath, propertiesInterface,
                                                         QStringLiteral("GetAll"));
    status << QStringLiteral("org.a11y.Status");
    // Blocks the accessibility thread for at most the call timeout.
    const QDBusMessage statusReply = session.call(status, QDBus::Block, m_callTimeout);
    // An error or a late answer ends here: standsWithoutAnswer() keeps an earlier connection in
    // use when the launcher was merely late.
    if (statusReply.type() != QDBusMessage::ReplyMessage || statusReply.arguments().isEmpty())
        return standsWithoutAnswer(statusReply);
    QVariantMap flags;
    // GetAll answers a map of property names to variants.
    qvariant_cast<QDBusArgument>(statusReply.arguments().first()) >> flags;
    // Either flag enables the bus; with both off the answer is false, but an existing connection
    // is not dropped.
    if (!flags.value(QStringLiteral("IsEnabled")).toBool() &&
        !flags.value(QStringLiteral("ScreenReaderEnabled")).toBool())
        return false;

    const QDBusMessage addressReply =
        session.call(QDBusMessage::createMethodCall(busService, busPath, busService,
                                                    QStringLiteral("GetAddress")),
                     QDBus::Block, m_callTimeout);
    if (addressReply.type() != QDBusMessage::ReplyMessage || addressReply.arguments().isEmpty())
        return standsWithoutAnswer(addressReply);
    const QString address = addressReply.arguments().first().toString();
    if (address.isEmpty())
        return false;
    if (address == m_address && m_connection.isConnected())
        return true;

    // The old connection is dropped under its old name before that name is replaced.
    if (!m_address.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_connectionName = nextConnectionName();
    m_address = address;
    m_connection = QDBusConnection::connectToBus(address, m_connectionName);
    // Every cache below is keyed by service names on the old bus, so none of it holds on the new
    // one.
    m_processIdentifiers.clear();
    m_textUnits.clear();
    m_lastFocused.clear();
    m_focusStaysAtWindow.clear();
    m_extentsAnswered.clear();
    m_unresponsiveUntil.clear();
    m_lateProbes.clear();
    m_hung.clear();
    // The tracker is made once and listens anew on each connection, so announced focus changes
    // keep arriving after a reconnection.
    if (!m_focusTracker)
        m_focusTracker = std::make_unique<AtspiFocusTracker>();
    m_focusTracker->listen(m_connection);
    return m_connection.isConnected();
}

// A service is paused until the time answer() set. A probe that has finished decides early:
// answered lifts the pause at once, unanswered marks the service hung and leaves the pause to run
// out. Example: a timeout at clock 5000 ms pauses until 7000; a probe reply at 5400 lets the next
// check return false.
bool AtspiBus::isUnresponsive(const QString &service) {
    const auto until = m_unresponsiveUntil.find(service);
    if (until == m_unresponsiveUntil.end())
        return false;
    // A busy browser misses a deadline on its first reads of a fresh page
    // and answers a moment later: it is asked again as soon as it has.
    if (const auto probe = m_lateProbes.find(service);
        probe != m_lateProbes.end() && probe->isFinished()) {
        const bool answered = probe->reply().type() == QDBusMessage::ReplyMessage;
        m_lateProbes.erase(probe);
        if (!answered)
            m_hung.insert(service);
        if (answered) {
            m_unresponsiveUntil.erase(until);
            return false;
        }
    }
    // Past the deadline the entry stays but no longer pauses; the next timeout overwrites it.
    return m_clock.elapsed() < *until;
}

// At most one probe per service is in flight. It is a cheap Get of the root's ChildCount, given
// the pause's own length as its timeout, so it finishes by the time the pause would run out.
void AtspiBus::askWhetherLate(const QString &service) {
    if (m_lateProbes.contains(service))
        return;
    QDBusMessage probe = QDBusMessage::createMethodCall(service, rootPath, propertiesInterface,
                                                        QStringLiteral("Get"));
    probe.setArguments({accessibleInterface, QStringLiteral("ChildCount")});
    m_lateProbes.insert(service, m_connection.asyncCall(probe, int(unresponsivePauseMs)));
}

// Returns true as soon as the service is no longer paused, waiting on up to maxReads probes. A
// probe that went unanswered marks the service hung, and the next pass gives up; so does a passed
// deadline. It does nothing when the service was not paused.
bool AtspiBus::answersAgainWithin(const QString &service, ColdReadDeadline &deadline) {
    // The question askWhetherLate sent is waited for, until its own
    // deadline at the latest; one that went unanswered too tells of a hung
    // application, which is not waited for again until it answers.
    for (int again = 0; again < ColdReadDeadline::maxReads && isUnresponsive(service); ++again) {
        if (m_hung.contains(service) || deadline.passed())
            return false;
        askWhetherLate(service);
        if (const auto probe = m_lateProbes.find(service); probe != m_lateProbes.end())
            probe->waitForFinished();
    }
    return !isUnresponsive(service);
}

// Builds the request, or nothing when there is no connection, no service (as for the system-wide
// object, whose service is empty) or the service is paused: such a call is never sent.
std::optional<QDBusMessage> AtspiBus::message(const AtspiCall &call) {
    if (!m_connection.isConnected() || call.object.service.isEmpty() ||
        isUnresponsive(call.object.service))
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(call.object.service, call.object.path,
                                                          call.interface, call.method);
    message.setArguments(call.arguments);
    return message;
}

// A reply clears the service's hung mark and gives its arguments. A late or timed-out call pauses
// the service for unresponsivePauseMs and sends a probe. Any other error, such as a method the
// object lacks, gives nothing without pausing.
std::optional<QVariantList> AtspiBus::answer(const AtspiObject &object, const QDBusMessage &reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        if (!m_hung.isEmpty())
            m_hung.remove(object.service);
        return reply.arguments();
    }
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
        m_unresponsiveUntil.insert(object.service, m_clock.elapsed() + unresponsivePauseMs);
        askWhetherLate(object.service);
    }
    return std::nullopt;
}

// One blocking call, bounded by the call timeout.
std::optional<QVariantList> AtspiBus::call(const AtspiObject &object, const QString &interface,
                                           const QString &method, const QVariantList &arguments) {
    const auto request = message(AtspiCall{object, interface, method, arguments});
    if (!request)
        return std::nullopt;
    return answer(object, m_connection.call(*request, QDBus::Block, m_callTimeout));
}

// Gives exactly one reply per call, in the calls' order, with nothing where message() refused a
// call. Example: 130 calls go as rounds of 64, 64 and 2. A timeout in one round pauses the
// service, so every call of the later rounds is refused without being sent.
QList<std::optional<QVariantList>> AtspiBus::callAll(const QList<AtspiCall> &calls) {
    // Each round is sent before its first reply is awaited: the
    // application answers one call after the other, without a round trip
    // between. Rounds are kept small enough not to flood it.
    QList<std::optional<QVariantList>> replies;
    replies.reserve(calls.size());
    for (qsizetype round = 0; round < calls.size(); round += maxCallsInFlight) {
        const qsizetype end = std::min(calls.size(), round + maxCallsInFlight);
        std::vector<std::optional<QDBusPendingCall>> pending;
        pending.reserve(std::size_t(end - round));
        for (qsizetype index = round; index < end; ++index) {
            const auto request = message(calls[index]);
            pending.push_back(request
                                  ? std::optional(m_connection.asyncCall(*request, m_callTimeout))
                                  : std::nullopt);
        }
        for (qsizetype index = round; index < end; ++index) {
            std::optional<QDBusPendingCall> &call = pending[std::size_t(index - round)];
            if (!call) {
                replies.append(std::nullopt);
                continue;
            }
            // Waiting in order is enough: each call has its own timeout, so one slow call bounds
            // the wait for the ones after it.
            call->waitForFinished();
            replies.append(answer(calls[index].object, call->reply()));
        }
    }
    return replies;
}

// Reads a property through Properties.Get, with its variant unwrapped.
std::optional<QVariant> AtspiBus::property(const AtspiObject &object, const QString &interface,
                                           const QString &name) {
    auto reply = call(object, propertiesInterface, QStringLiteral("Get"), {interface, name});
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return unwrapVariant(reply->first());
}

// Only a value that really is a string counts; any other type gives nothing.
std::optional<QString> AtspiBus::stringProperty(const AtspiObject &object, const QString &name) {
    auto value = property(object, accessibleInterface, name);
    if (!value || value->metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value->toString();
}

std::optional<AtspiObject> AtspiBus::parent(const AtspiObject &object) {
    // An application's parent is the desktop, which is not part of any
    // application.
    if (isApplicationRoot(object))
        return std::nullopt;
    auto value = property(object, accessibleInterface, QStringLiteral("Parent"));
    if (!value)
        return std::nullopt;
    auto result = objectFrom(*value);
    // A parent in the registry is the desktop, which counts as no parent, as does the null path.
    if (!result || result->service == registryService)
        return std::nullopt;
    return result;
}

// ChildCount is read first so that GetChildren is only asked where the count fits both `limit` and
// maxChildrenRead. Example: limit 5000 and 1200 children give nothing, since 1200 exceeds 1000. A
// count of zero gives an empty list without a second call.
std::optional<QList<AtspiObject>> AtspiBus::children(const AtspiObject &object, qint64 limit) {
    auto count = property(object, accessibleInterface, QStringLiteral("ChildCount"));
    if (!count)
        return std::nullopt;
    const auto number = integerFrom(*count);
    if (!number || *number > std::min<qint64>(limit, maxChildrenRead))
        return std::nullopt;
    if (*number == 0)
        return QList<AtspiObject>();
    auto reply = call(object, accessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty())
        return std::nullopt;
    return objectsFrom(reply->first());
}

std::optional<quint64> AtspiBus::states(const AtspiObject &object) {
    return statesFrom(call(object, accessibleInterface, QStringLiteral("GetState")));
}

// A state set comes as 32-bit words, the first holding the low bits. Example: words [4, 1] give 4
// | (1 << 32). A single word leaves the high half zero, and no word at all gives nothing.
std::optional<quint64> AtspiBus::statesFrom(const std::optional<QVariantList> &reply) {
    if (!reply || reply->isEmpty())
        return std::nullopt;
    QList<uint> words;
    const QVariant value = unwrapVariant(reply->first());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        qvariant_cast<QDBusArgument>(value) >> words;
    else
        words = value.value<QList<uint>>();
    if (words.isEmpty())
        return std::nullopt;
    quint64 bits = words.value(0);
    bits |= quint64(words.value(1)) << 32;
    return bits;
}

// `state` is a bit index into the set; states that cannot be read count as the state being absent.
bool AtspiBus::hasState(const AtspiObject &object, int state) {
    const auto bits = states(object);
    return bits && (*bits & (quint64(1) << state));
}

// An unanswered call gives an empty list, the same as an object with no interfaces.
QStringList AtspiBus::interfaces(const AtspiObject &object) {
    auto reply = call(object, accessibleInterface, QStringLiteral("GetInterfaces"));
    if (!reply || reply->isEmpty())
        return {};
    const QVariant value = unwrapVariant(reply->first());
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        QStringList names;
        qvariant_cast<QDBusArgument>(value) >> names;
        return names;
    }
    return value.toStringList();
}

// The a{ss} reply is read into a map, then copied into a hash.
std::optional<QHash<QString, QString>> AtspiBus::attributes(const AtspiObject &object) {
    auto reply = call(object, accessibleInterface, QStringLiteral("GetAttributes"));
    if (!reply || reply->isEmpty())
        return std::nullopt;
    const QVariant value = unwrapVariant(reply->first());
    if (value.metaType() != QMetaType::fromType<QDBusArgument>())
        return std::nullopt;
    QMap<QString, QString> map;
    qvariant_cast<QDBusArgument>(value) >> map;
    QHash<QString, QString> result;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

namespace {

std::optional<QString> textFrom(const std::optional<QVariantList> &reply) {
    if (!reply || reply->isEmpty())
        return std::nullopt;
    const QVariant value = unwrapVariant(reply->first());
    if (value.metaType() != QMetaType::fromType<QString>())
        return std::nullopt;
    return value.toString();
}

} // namespace

// GetText takes 32-bit offsets, so each is clamped to -1 through INT_MAX: -5 becomes -1, and 3 000
// 000 000 becomes INT_MAX.
std::optional<QString> AtspiBus::text(const AtspiObject &object, qint64 start, qint64 end) {
    const auto clamp = [](qint64 offset) {
        return int(std::clamp<qint64>(offset, -1, std::numeric_limits<int>::max()));
    };
    return userText(object.service, textFrom(call(object, textInterface, QStringLiteral("GetText"),
                                                  {clamp(start), clamp(end)})));
}

// Reads each object's whole text (0 to -1) in batches through callAll(); each result stands at the
// index of its object.
QList<std::optional<QString>> AtspiBus::texts(const QList<AtspiObject> &objects) {
    QList<AtspiCall> calls;
    calls.reserve(objects.size());
    for (const AtspiObject &object : objects)
        calls.append({object, textInterface, QStringLiteral("GetText"), {0, -1}});
    QList<std::optional<QString>> result;
    result.reserve(objects.size());
    const QList<std::optional<QVariantList>> replies = callAll(calls);
    for (qsizetype index = 0; index < replies.size(); ++index)
        result.append(userText(objects[index].service, textFrom(replies[index])));
    return result;
}

// Text from a service whose units are paddedUtf16 loses its padding, so that it reads as the user
// sees it; unknown units leave it as read.
std::optional<QString> AtspiBus::userText(const QString &service, std::optional<QString> read) {
    if (read && textUnits(service) == TextUnits::paddedUtf16)
        return atspi::withoutSupplementaryPadding(*read);
    return read;
}

// A selection whose two ends meet selects nothing and counts as none.
std::optional<std::pair<qint64, qint64>> AtspiBus::firstSelection(const AtspiObject &object) {
    const auto selection = reportedSelection(object);
    if (!selection || selection->first == selection->second)
        return std::nullopt;
    return selection;
}

// Only selection 0 is read. Its ends are ordered, so (9, 4) gives (4, 9), and a negative end gives
// nothing.
std::optional<std::pair<qint64, qint64>> AtspiBus::reportedSelection(const AtspiObject &object) {
    auto count = call(object, textInterface, QStringLiteral("GetNSelections"));
    if (!count || count->isEmpty())
        return std::nullopt;
    const auto number = integerFrom(count->first());
    if (!number || *number < 1)
        return std::nullopt;
    auto reply = call(object, textInterface, QStringLiteral("GetSelection"), {0});
    if (!reply || reply->size() < 2)
        return std::nullopt;
    const auto start = integerFrom(reply->at(0));
    const auto end = integerFrom(reply->at(1));
    if (!start || !end || *start < 0 || *end < 0)
        return std::nullopt;
    return std::pair{qMin(*start, *end), qMax(*start, *end)};
}

std::optional<qint64> AtspiBus::caretOffset(const AtspiObject &object) {
    auto value = property(object, textInterface, QStringLiteral("CaretOffset"));
    if (!value)
        return std::nullopt;
    const auto offset = integerFrom(*value);
    if (!offset)
        return std::nullopt;
    // Firefox says -1 of the caret of an empty text area that has the
    // focus: there it can only stand at the start.
    if (*offset == -1) {
        // Only an empty, focused text turns -1 into 0; every other negative offset gives nothing.
        const auto count = property(object, textInterface, QStringLiteral("CharacterCount"));
        if (count && integerFrom(*count) == 0 && hasState(object, stateFocused))
            return 0;
    }
    if (*offset < 0)
        return std::nullopt;
    return offset;
}

// Any range counts as covering text, so a zero rectangle from a service that has not yet answered
// is asked again.
std::optional<QRect> AtspiBus::rangeExtents(const AtspiObject &object, qint64 start, qint64 end) {
    return extents(object, QStringLiteral("GetRangeExtents"),
                   {int(start), int(end), screenCoordinates}, [] { return true; });
}

// A zero rectangle is asked again only when the offset lies before CharacterCount; the count is
// read only when the first answer was zero and the service has not yet answered.
std::optional<QRect> AtspiBus::characterExtents(const AtspiObject &object, qint64 offset) {
    return extents(object, QStringLiteral("GetCharacterExtents"), {int(offset), screenCoordinates},
                   [this, &object, offset] {
                       const auto count =
                           property(object, textInterface, QStringLiteral("CharacterCount"));
                       const auto number = count ? integerFrom(*count) : std::nullopt;
                       return number && offset < *number;
                   });
}

std::optional<qint64> AtspiBus::offsetAtPoint(const AtspiObject &object, QPoint point) {
    const auto ask = [&]() -> std::optional<qint64> {
        auto reply = call(object, textInterface, QStringLiteral("GetOffsetAtPoint"),
                          {point.x(), point.y(), screenCoordinates});
        const auto offset = reply && !reply->isEmpty() ? integerFrom(reply->first()) : std::nullopt;
        return offset && *offset >= 0 ? offset : std::nullopt;
    };
    auto offset = ask();
    // Once a service has answered a point, a miss is taken as it is, without waiting.
    if (offset || m_pointsAnswered.contains(object.service)) {
        if (offset)
            m_pointsAnswered.insert(object.service);
        return offset;
    }
    // Firefox answers an accessibility client's first questions of what
    // stands at a point with nothing, as it does those of where text
    // stands: where its text covers the point, it is asked again for a
    // moment, until it has once answered.
    const auto count = property(object, textInterface, QStringLiteral("CharacterCount"));
    const auto characters = count ? integerFrom(*count) : std::nullopt;
    const auto covered =
        characters && *characters > 0 ? rangeExtents(object, 0, *characters) : std::nullopt;
    // Where the point lies outside the whole text's rectangle, a miss is the right answer: it is
    // neither asked again nor marks the service.
    if (!covered || !covered->contains(point))
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    // Polls every 2 ms, for at most extentsWarmUpMs, which blocks the calling thread meanwhile.
    while (!offset && waited.elapsed() < extentsWarmUpMs) {
        QThread::msleep(2);
        offset = ask();
    }
    if (offset)
        m_pointsAnswered.insert(object.service);
    return offset;
}

// Screen extents of the Component interface; negative sizes give nothing, zero sizes pass.
std::optional<QRect> AtspiBus::extentsOnScreen(const AtspiObject &object) {
    auto reply =
        call(object, componentInterface, QStringLiteral("GetExtents"), {screenCoordinates});
    const auto rect = reply ? rectFrom(*reply) : std::nullopt;
    if (!rect || rect->width() < 0 || rect->height() < 0)
        return std::nullopt;
    return rect;
}

// Asks once; `coversText` is called only when that answer is a zero rectangle from a service that
// has not yet answered.
std::optional<QRect> AtspiBus::extents(const AtspiObject &object, const QString &method,
                                       const QVariantList &arguments,
                                       const std::function<bool()> &coversText) {
    const auto ask = [&]() -> std::optional<QRect> {
        auto reply = call(object, textInterface, method, arguments);
        return reply ? rectFrom(*reply) : std::nullopt;
    };
    const auto nothing = [](const std::optional<QRect> &rect) {
        return rect && *rect == QRect(0, 0, 0, 0);
    };
    auto rect = ask();
    // After its first answer a service is trusted, zero rectangles included.
    if (m_extentsAnswered.contains(object.service))
        return rect;
    // Firefox answers an accessibility client's first questions of where
    // text stands with nothing while it fetches the answers from the
    // page's process, which takes a few milliseconds, and more on a busy
    // desktop. Until an application has once answered, nothing where text
    // stands is asked again for a moment. (Nothing is the right answer
    // past the end of a text, where a caret often is.)
    if (nothing(rect) && coversText()) {
        QElapsedTimer waited;
        waited.start();
        while (nothing(rect) && waited.elapsed() < extentsWarmUpMs) {
            QThread::msleep(2);
            rect = ask();
        }
        m_extentsAnswered.insert(object.service);
    } else if (rect && !nothing(rect)) {
        m_extentsAnswered.insert(object.service);
    }
    return rect;
}

// The objects embedded by links first through first + count - 1. Negative arguments, or any link
// or object that cannot be read, give nothing for the whole range.
std::optional<QList<AtspiObject>> AtspiBus::embeddedObjects(const AtspiObject &object, qint64 first,
                                                            qint64 count) {
    if (first < 0 || count < 0)
        return std::nullopt;
    // A link past the last one names no object: only whether there are
    // links at all needs their number, which the page may count one by one.
    if (count == 0) {
        auto links = call(object, hypertextInterface, QStringLiteral("GetNLinks"));
        const auto number = links && !links->isEmpty() ? integerFrom(links->first()) : std::nullopt;
        if (!number || first > *number)
            return std::nullopt;
        return QList<AtspiObject>();
    }
    // A link is an object of its own, which names the embedded one: two
    // rounds of calls, however many links.
    QList<AtspiCall> calls;
    calls.reserve(qsizetype(count));
    for (qint64 index = first; index < first + count; ++index)
        calls.append({object, hypertextInterface, QStringLiteral("GetLink"), {int(index)}});
    const QList<std::optional<QVariantList>> links = callAll(calls);
    calls.clear();
    for (const std::optional<QVariantList> &link : links) {
        auto linkObject = link && !link->isEmpty() ? objectFrom(link->first()) : std::nullopt;
        if (!linkObject)
            return std::nullopt;
        // Each link names its embedded object at index 0.
        calls.append({*linkObject, hyperlinkInterface, QStringLiteral("GetObject"), {0}});
    }
    QList<AtspiObject> objects;
    objects.reserve(qsizetype(count));
    for (const std::optional<QVariantList> &target : callAll(calls)) {
        auto embedded = target && !target->isEmpty() ? objectFrom(target->first()) : std::nullopt;
        if (!embedded)
            return std::nullopt;
        objects.append(*embedded);
    }
    return objects;
}

// The registry root's children are the applications; an unanswered call gives an empty list.
QList<AtspiObject> AtspiBus::applications() {
    auto reply = call(rootOf(registryService), accessibleInterface, QStringLiteral("GetChildren"));
    if (!reply || reply->isEmpty())
        return {};
    return objectsFrom(reply->first()).value_or(QList<AtspiObject>());
}

// Asks the message bus itself which process owns the service. A failed call or a pid of zero or
// below is not cached, so it is asked again next time.
std::optional<qint32> AtspiBus::processIdentifier(const QString &service) {
    if (const auto known = m_processIdentifiers.constFind(service);
        known != m_processIdentifiers.constEnd())
        return *known;
    auto reply = call(AtspiObject{QStringLiteral("org.freedesktop.DBus"),
                                  QStringLiteral("/org/freedesktop/DBus")},
                      QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("GetConnectionUnixProcessID"), {service});
    if (!reply || reply->isEmpty())
        return std::nullopt;
    const auto pid = integerFrom(reply->first());
    if (!pid || *pid <= 0)
        return std::nullopt;
    // Unique bus names are never reused, so the answer holds for good.
    m_processIdentifiers.insert(service, qint32(*pid));
    return qint32(*pid);
}

// Asks the process of each application in turn and gives the first whose process matches; each
// service not yet cached costs one call.
std::optional<QString> AtspiBus::serviceOfProcess(qint32 processIdentifier) {
    for (const AtspiObject &application : applications()) {
        if (this->processIdentifier(application.service) == processIdentifier)
            return application.service;
    }
    return std::nullopt;
}

// Qt and Gecko count UTF-16 units; every other toolkit, and one not known yet, does not.
bool AtspiBus::countsUtf16(const QString &service) {
    const auto units = textUnits(service);
    // Unknown for now: code points.
    return units && (*units == TextUnits::utf16 || *units == TextUnits::paddedUtf16);
}

bool AtspiBus::terminalsCountCells(const QString &service) {
    return textUnits(service) == TextUnits::utf16;
}

bool AtspiBus::reportsSelectionConvertedTwice(const QString &service) {
    return textUnits(service) == TextUnits::codePointsSelectionTwice;
}

// The toolkit name is compared without regard to case, and any name but these three counts code
// points. Only a known name is cached: a failed read is asked again on the next call.
std::optional<AtspiBus::TextUnits> AtspiBus::textUnits(const QString &service) {
    if (const auto known = m_textUnits.constFind(service); known != m_textUnits.constEnd())
        return *known;
    auto toolkit = property(rootOf(service), applicationInterface, QStringLiteral("ToolkitName"));
    if (!toolkit)
        return std::nullopt; // ask again next time
    const QString name = toolkit->toString();
    TextUnits units = TextUnits::codePoints;
    if (name.compare(QLatin1String("Qt"), Qt::CaseInsensitive) == 0)
        units = TextUnits::utf16;
    else if (name.compare(QLatin1String("Gecko"), Qt::CaseInsensitive) == 0)
        units = TextUnits::paddedUtf16;
    else if (name.compare(QLatin1String("Chromium"), Qt::CaseInsensitive) == 0)
        units = TextUnits::codePointsSelectionTwice;
    m_textUnits.insert(service, units);
    return units;
}

} // namespace tovalit
