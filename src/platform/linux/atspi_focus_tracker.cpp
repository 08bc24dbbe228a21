#include "platform/linux/atspi_focus_tracker.h"

#include <QDBusMessage>

#include <algorithm>

namespace tovalit {

namespace {

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");
const QString registryPath = QStringLiteral("/org/a11y/atspi/registry");
const QString registryInterface = QStringLiteral("org.a11y.atspi.Registry");
const QString objectEvents = QStringLiteral("org.a11y.atspi.Event.Object");
const QString focusEvents = QStringLiteral("org.a11y.atspi.Event.Focus");

// The object an event is about: the path it was sent from, on the sending
// application's connection.
std::optional<AtspiObject> eventObject(const QDBusMessage &message) {
    if (message.service().isEmpty() || message.path().isEmpty())
        return std::nullopt;
    return AtspiObject{message.service(), message.path()};
}

} // namespace

AtspiFocusTracker::AtspiFocusTracker(QObject *parent)
    : QObject(parent) {}

AtspiFocusTracker::~AtspiFocusTracker() = default;

void AtspiFocusTracker::listen(QDBusConnection connection) {
    if (m_listening && connection.name() == m_connectionName)
        return;
    forget();
    m_connectionName = connection.name();
    if (!connection.isConnected())
        return;
    // Qt D-Bus takes a receiver's slot by its signature alone: there is no
    // member-pointer form for a bus signal from any sender. The focused
    // state's events are matched on the bus itself, so that the other
    // state changes (every row a list selects) never reach us.
    const bool stateEvents =
        connection.connect(QString(), QString(), objectEvents, QStringLiteral("StateChanged"),
                           QStringList{QStringLiteral("focused")}, QString(), this,
                           SLOT(onStateChanged(QDBusMessage)));
    const bool focusOnly =
        connection.connect(QString(), QString(), focusEvents, QStringLiteral("Focus"), this,
                           SLOT(onFocus(QDBusMessage)));
    // Some toolkits send the one, some the other (Qt sends both once
    // either is asked for). The registry's answer is not waited for: the
    // events start to come whenever the applications have heard of it.
    for (const QString &event : {focusedStateEvent, focusEvent}) {
        QDBusMessage request = QDBusMessage::createMethodCall(
            registryService, registryPath, registryInterface, QStringLiteral("RegisterEvent"));
        request << event;
        connection.asyncCall(request);
    }
    m_listening = stateEvents || focusOnly;
}

void AtspiFocusTracker::forget() {
    m_listening = false;
    m_byService.clear();
}

void AtspiFocusTracker::focusGained(const AtspiObject &element) {
    m_byService.insert(element.service, Announcement{element, ++m_order});
}

void AtspiFocusTracker::focusLost(const AtspiObject &element) {
    // A loss of another element than the one announced last (the focus
    // left it before the new one's gain was heard) changes nothing.
    const auto known = m_byService.constFind(element.service);
    if (known != m_byService.constEnd() && known->element == element)
        m_byService.remove(element.service);
}

QList<AtspiFocusTracker::Announcement> AtspiFocusTracker::announced() const {
    QList<Announcement> all = m_byService.values();
    std::sort(all.begin(), all.end(),
              [](const Announcement &a, const Announcement &b) { return a.order > b.order; });
    return all;
}

std::optional<AtspiFocusTracker::Announcement>
AtspiFocusTracker::announcedBy(const QString &service) const {
    const auto known = m_byService.constFind(service);
    if (known == m_byService.constEnd())
        return std::nullopt;
    return *known;
}

void AtspiFocusTracker::onStateChanged(const QDBusMessage &message) {
    const QVariantList arguments = message.arguments();
    const std::optional<AtspiObject> element = eventObject(message);
    if (!element || arguments.size() < 2 ||
        arguments.first().toString() != QLatin1String("focused"))
        return;
    if (arguments.at(1).toInt() != 0)
        focusGained(*element);
    else
        focusLost(*element);
}

void AtspiFocusTracker::onFocus(const QDBusMessage &message) {
    if (const std::optional<AtspiObject> element = eventObject(message))
        focusGained(*element);
}

} // namespace tovalit
