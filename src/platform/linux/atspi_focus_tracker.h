#pragma once

#include "platform/linux/atspi_bus.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QDBusMessage;

namespace tovalit {

// What the applications on the accessibility bus announce of the keyboard
// focus, kept as they announce it, the way a screen reader knows it: each
// application's last focused element, whatever its role (a field, a
// terminal, a sheet). Looking for the focus in a tree costs a call per
// element, and a spreadsheet or a mail composer holds thousands of them;
// the announcement costs nothing when the dictation stops.
//
// What was announced may be stale by then (a window that went to the back
// keeps its focused element, an application may stop announcing): the
// reader checks it against the live tree and the window in front
// (AtspiBus::focusedElement).
//
// Lives on the thread of the bus connection's user (the accessibility
// thread); its events arrive there through that thread's event loop.
class AtspiFocusTracker : public QObject {
    Q_OBJECT

public:
    struct Announcement {
        AtspiObject element;
        // Rises with every announcement heard: the larger, the later.
        quint64 order = 0;

        bool operator==(const Announcement &) const = default;
    };

    explicit AtspiFocusTracker(QObject *parent = nullptr);
    ~AtspiFocusTracker() override;

    // Hears the focus events on `connection`, the accessibility bus, and
    // asks its registry to have the applications send them: an
    // application sends its events only while someone has asked for them.
    // What was heard on another connection before is forgotten.
    void listen(QDBusConnection connection);
    bool isListening() const { return m_listening; }

    // What the events say, applied as heard.
    void focusGained(const AtspiObject &element);
    void focusLost(const AtspiObject &element);

    // The focused element each application last announced and has not
    // announced losing since, the latest first.
    QList<Announcement> announced() const;
    std::optional<Announcement> announcedBy(const QString &service) const;

    // The events, as the registry names them when asked for.
    static inline const QString focusedStateEvent = QStringLiteral("object:state-changed:focused");
    static inline const QString focusEvent = QStringLiteral("focus:");

private Q_SLOTS:
    void onStateChanged(const QDBusMessage &message);
    void onFocus(const QDBusMessage &message);

private:
    void forget();

    QString m_connectionName;
    bool m_listening = false;
    QHash<QString, Announcement> m_byService;
    quint64 m_order = 0;
};

} // namespace tovalit
