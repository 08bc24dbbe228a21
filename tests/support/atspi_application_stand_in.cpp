/*
 * Serves an application tree on the AT-SPI accessibility bus from objects held in memory, so tests
 * decide what an accessibility client reads. start switches desktop accessibility on and asks the
 * session bus for the accessibility bus address. It then opens a private connection and registers
 * the instance as a virtual object for every path under objectsPath. Tests build the tree with
 * add, remove and the setters, all keyed by object path. handleMessage routes each incoming call
 * by interface to one answer method and sends an error reply when none answers. Tests can also
 * delay a path's next answer, run a callback after its states are read, and emit focus events.
 */
#include "tests/support/atspi_application_stand_in.h"

#include "tests/support/test_editor_process.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// One object of the bus, as AT-SPI names it: its connection and its path.
struct AtspiReference {
    QString service;
    QDBusObjectPath path;
};

// An AtspiReference is written as a D-Bus structure of a string and an object path, the form
// AT-SPI uses for references.
QDBusArgument &operator<<(QDBusArgument &argument, const AtspiReference &reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

// The fields must be read in the same order they are written.
const QDBusArgument &operator>>(const QDBusArgument &argument, AtspiReference &reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

// This lets QVariant hold an AtspiReference; D-Bus marshalling works only once start has
// registered the type.
Q_DECLARE_METATYPE(AtspiReference)

namespace tovalit::testing {

namespace {

// Every served object lives below this path: the root is objectsPath/root, and added objects are
// objectsPath/1, /2 and so on.
const QString objectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString componentInterface = QStringLiteral("org.a11y.atspi.Component");
const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The QDBusVariant wrapper makes the value go out as a D-Bus variant, which Properties.Get replies
// and the event's any-data argument carry.
QVariant inVariant(const QVariant &value) {
    return QVariant::fromValue(QDBusVariant(value));
}

} // namespace

std::unique_ptr<AtspiApplicationStandIn> AtspiApplicationStandIn::start() {
    // These types must be registered before any reply or property marshals a reference or a list
    // of them.
    qDBusRegisterMetaType<AtspiReference>();
    qDBusRegisterMetaType<QList<AtspiReference>>();
    if (!setDesktopAccessibilityEnabled(true)) {
        ADD_FAILURE() << "the accessibility bus cannot be switched on";
        return nullptr;
    }
    const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    // An error reply carries no string argument, so the address is empty in that case as well.
    const QString address = reply.arguments().value(0).toString();
    if (reply.type() != QDBusMessage::ReplyMessage || address.isEmpty()) {
        ADD_FAILURE() << "the accessibility bus has no address: "
                      << reply.errorMessage().toStdString();
        return nullptr;
    }
    // connectToBus with a name already in use hands back that same connection, so the counter
    // gives each instance a connection of its own, and destroying one does not disconnect another.
    static int connections = 0;
    QDBusConnection connection = QDBusConnection::connectToBus(
        address, QStringLiteral("atspi-application-stand-in-%1").arg(++connections));
    // The instance is built before registering because registration needs its pointer; on failure
    // the unique_ptr deletes it, and its destructor unregisters and disconnects.
    std::unique_ptr<AtspiApplicationStandIn> standIn(new AtspiApplicationStandIn(connection));
    if (!connection.isConnected() ||
        !connection.registerVirtualObject(objectsPath, standIn.get(), QDBusConnection::SubPath)) {
        ADD_FAILURE() << "cannot serve an application on the accessibility bus";
        return nullptr;
    }
    return standIn;
}

AtspiApplicationStandIn::AtspiApplicationStandIn(QDBusConnection connection)
    : m_connection(std::move(connection)) {
    // The root has no parent, the role "application" and no states.
    m_objects.insert(
        rootPath(),
        Object{QString(), {}, QStringLiteral("application"), 0, {}, 0, {}, {}, {}, {}, {}});
}

AtspiApplicationStandIn::~AtspiApplicationStandIn() {
    m_connection.unregisterObject(objectsPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connection.name());
}

QString AtspiApplicationStandIn::rootPath() {
    return objectsPath + QStringLiteral("/root");
}

QString AtspiApplicationStandIn::add(const QString &parent, const QString &role, quint64 states) {
    // m_made only grows, so a path is never reused even after remove; the third add, for example,
    // gives objectsPath/3.
    const QString path = objectsPath + QStringLiteral("/%1").arg(++m_made);
    m_objects.insert(path, Object{parent, {}, role, states, {}, 0, {}, {}, {}, {}, {}});
    // Children are appended, so GetChildren lists them in the order they were added.
    m_objects[parent].children.append(path);
    return path;
}

void AtspiApplicationStandIn::remove(const QString &path) {
    // The object is taken out first, so each recursive removal of a child finds no parent entry
    // and leaves the copied list it is iterating untouched.
    const Object object = m_objects.take(path);
    for (const QString &child : object.children)
        remove(child);
    if (const auto parent = m_objects.find(object.parent); parent != m_objects.end())
        parent->children.removeAll(path);
}

void AtspiApplicationStandIn::setChildCount(const QString &path, qint64 count) {
    // A count set here replaces the real number of children in ChildCount, so a test can report
    // children it does not list.
    m_objects[path].childCount = count;
}

void AtspiApplicationStandIn::setStates(const QString &path, quint64 states) {
    m_objects[path].states = states;
}

void AtspiApplicationStandIn::setName(const QString &path, const QString &name) {
    m_objects[path].name = name;
}

void AtspiApplicationStandIn::setExtents(const QString &path, const QRect &extents) {
    m_objects[path].extents = extents;
}

void AtspiApplicationStandIn::setText(const QString &path, const QString &text, qint64 caret) {
    m_objects[path].text = text;
    // Giving an object text makes it serve the Text interface; the caret is a code-point offset,
    // like the offsets in answerText.
    m_objects[path].caret = caret;
}

void AtspiApplicationStandIn::setSelection(const QString &path, qint64 start, qint64 end) {
    // Only one selection is kept, so GetNSelections reports either 1 or 0.
    m_objects[path].selection = std::pair{start, end};
}

void AtspiApplicationStandIn::setForeignParent(const QString &path, const QString &service,
                                               const QString &parentPath) {
    // A foreign parent takes precedence over the local parent in the Parent property and names an
    // object on another connection.
    m_objects[path].foreignParent = std::pair{service, parentPath};
}

void AtspiApplicationStandIn::announceFocus(const QString &path, bool gained) {
    QDBusMessage event = QDBusMessage::createSignal(
        path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    // Arguments follow AT-SPI event order: kind, detail1 (1 gained, 0 lost), detail2, any-data as
    // a variant, and an empty property map.
    event << QStringLiteral("focused") << int(gained) << 0 << inVariant(0) << QVariantMap();
    m_connection.send(event);
}

QVariant AtspiApplicationStandIn::reference(const QString &path) const {
    return QVariant::fromValue(AtspiReference{service(), QDBusObjectPath(path)});
}

bool AtspiApplicationStandIn::handleMessage(const QDBusMessage &message, const QDBusConnection &) {
    // take makes a stall apply to the next call on that path only, even when the path is unknown;
    // the sleep blocks the thread that handles the bus.
    if (const auto stall = m_stalls.take(message.path()); stall.count() > 0)
        QThread::msleep(stall.count());
    const auto found = m_objects.constFind(message.path());
    bool answered = false;
    if (found != m_objects.constEnd()) {
        // Text and Component calls are answered only when the object has text or extents, the same
        // conditions GetInterfaces uses to list them.
        if (message.interface() == propertiesInterface)
            answered = answerProperty(message, *found);
        else if (message.interface() == accessibleInterface)
            answered = answerAccessible(message, *found);
        else if (message.interface() == textInterface && found->text)
            answered = answerText(message, *found);
        else if (message.interface() == componentInterface && found->extents)
            answered = answerComponent(message, *found);
    }
    // Every call gets an answer: a client takes silence for a hung
    // application and leaves it alone for a while.
    if (!answered)
        m_connection.send(message.createErrorReply(QDBusError::UnknownMethod,
                                                   QStringLiteral("not served by the stand-in")));
    // The callback runs after the reply is sent and is taken so it fires once, letting a test
    // change the tree between a client's reading states and its next call.
    if (message.interface() == accessibleInterface && message.member() == u"GetState") {
        if (auto then = m_afterStates.take(message.path()))
            then();
    }
    // Returning true claims every message, including those already answered with an error.
    return true;
}

void AtspiApplicationStandIn::stallBeforeAnswering(const QString &path,
                                                   std::chrono::milliseconds stall) {
    m_stalls.insert(path, stall);
}

void AtspiApplicationStandIn::afterStatesRead(const QString &path, std::function<void()> then) {
    m_afterStates.insert(path, std::move(then));
}

bool AtspiApplicationStandIn::answerProperty(const QDBusMessage &message, const Object &object) {
    // Only Get is served; GetAll and Set fall through to the error reply.
    if (message.member() != QLatin1String("Get"))
        return false;
    const QString interface = message.arguments().value(0).toString();
    const QString name = message.arguments().value(1).toString();
    QVariant value;
    // The foreign parent is checked before the local one; the root has neither, so its Parent gets
    // an error reply.
    if (interface == accessibleInterface && name == QLatin1String("Parent") && object.foreignParent)
        value = QVariant::fromValue(AtspiReference{object.foreignParent->first,
                                                   QDBusObjectPath(object.foreignParent->second)});
    else if (interface == accessibleInterface && name == QLatin1String("Parent") &&
             !object.parent.isEmpty())
        value = reference(object.parent);
    else if (interface == accessibleInterface && name == QLatin1String("ChildCount"))
        value = int(object.childCount.value_or(object.children.size()));
    else if (interface == accessibleInterface && name == QLatin1String("Name"))
        value = object.name;
    else if (interface == accessibleInterface && name == QLatin1String("Description"))
        value = QString();
    else if (interface == textInterface && object.text && name == QLatin1String("CaretOffset"))
        value = int(object.caret);
    else if (interface == textInterface && object.text && name == QLatin1String("CharacterCount"))
        value = int(object.text->toUcs4().size());
    else if (interface == applicationInterface && name == QLatin1String("ToolkitName"))
        value = m_toolkit;
    // An invalid value means the property is not served, and handleMessage then replies
    // UnknownMethod.
    if (!value.isValid())
        return false;
    m_connection.send(message.createReply(inVariant(value)));
    return true;
}

bool AtspiApplicationStandIn::answerAccessible(const QDBusMessage &message, const Object &object) {
    const QString member = message.member();
    QVariant value;
    if (member == QLatin1String("GetState")) {
        // The 64-bit state set is split into two 32-bit words, low word first: states 0x100000002
        // become [2, 1].
        value = QVariant::fromValue(
            QList<uint>{uint(object.states & 0xffffffffu), uint(object.states >> 32)});
    } else if (member == QLatin1String("GetChildren")) {
        // Counts GetChildren calls per path, so tests can check how often a client listed
        // children.
        ++m_childrenListed[message.path()];
        QList<AtspiReference> children;
        for (const QString &child : object.children)
            children.append(AtspiReference{service(), QDBusObjectPath(child)});
        value = QVariant::fromValue(children);
    } else if (member == QLatin1String("GetRoleName") ||
               member == QLatin1String("GetLocalizedRoleName")) {
        value = object.role;
    } else if (member == QLatin1String("GetInterfaces")) {
        QStringList names{accessibleInterface};
        if (object.text)
            names << textInterface;
        // EditableText is listed only for text objects that carry the editable state bit, though
        // handleMessage answers no call on that interface.
        if (object.text && (object.states & editable))
            names << editableTextInterface;
        if (object.extents)
            names << componentInterface;
        value = names;
    }
    if (!value.isValid())
        return false;
    m_connection.send(message.createReply(value));
    return true;
}

bool AtspiApplicationStandIn::answerText(const QDBusMessage &message, const Object &object) {
    const QString member = message.member();
    QVariant value;
    if (member == QLatin1String("GetNSelections")) {
        value = object.selection ? 1 : 0;
    } else if (member == QLatin1String("GetSelection") && object.selection &&
               message.arguments().value(0).toInt() == 0) {
        // The start and end go out as two separate reply arguments, not as one list value.
        QList<QVariant> reply{int(object.selection->first), int(object.selection->second)};
        m_connection.send(message.createReply(reply));
        return true;
    } else if (member == QLatin1String("GetText")) {
        const QList<uint> codePoints = object.text->toUcs4();
        // Start is clamped to the text, and a negative or too-large end means the end of the text;
        // for "héllo", GetText(1, -1) gives "éllo", and an end before the start gives an empty
        // string.
        const int start = qBound(0, message.arguments().value(0).toInt(), int(codePoints.size()));
        int end = message.arguments().value(1).toInt();
        if (end < 0 || end > codePoints.size())
            end = int(codePoints.size());
        const QList<uint> read = codePoints.mid(start, qMax(0, end - start));
        value =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(read.constData()), read.size());
    }
    if (!value.isValid())
        return false;
    m_connection.send(message.createReply(value));
    return true;
}

bool AtspiApplicationStandIn::answerComponent(const QDBusMessage &message, const Object &object) {
    if (message.member() != QLatin1String("GetExtents"))
        return false;
    // Extents are sent as a structure of four integers: x, y, width, height; the call's
    // coordinate-type argument is ignored.
    QDBusArgument extents;
    extents.beginStructure();
    extents << object.extents->x() << object.extents->y() << object.extents->width()
            << object.extents->height();
    extents.endStructure();
    m_connection.send(message.createReply(QVariant::fromValue(extents)));
    return true;
}

QString AtspiApplicationStandIn::introspect(const QString &) const {
    // No introspection data is offered for any path; interfaces are reported only through
    // GetInterfaces.
    return QString();
}

} // namespace tovalit::testing
