#include "platform/linux/konsole_sessions.h"

#include "support/gui_thread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

namespace tovalit {

std::optional<int> konsoleCurrentSession(const QString &service, const QString &windowPath,
                                         int answerWithin) {
    Q_ASSERT(!isGuiThread());
    // What a shell's environment says is checked before it goes on the bus.
    static const QRegularExpression windowObject(QStringLiteral("^/Windows/[0-9]+$"));
    if (service.isEmpty() || !windowObject.match(windowPath).hasMatch())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        service, windowPath, QStringLiteral("org.kde.konsole.Window"),
        QStringLiteral("currentSession"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerWithin);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    bool ok = false;
    const int session = reply.arguments().constFirst().toInt(&ok);
    return ok && session > 0 ? std::optional(session) : std::nullopt;
}

} // namespace tovalit
