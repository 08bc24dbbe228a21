#include "platform/linux/terminator_terminals.h"

#include "support/gui_thread.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QRegularExpression>

namespace tovalit {

std::optional<QString> terminatorFocusedTerminal(const QString &service, const QString &path,
                                                 int answerWithin) {
    Q_ASSERT(!isGuiThread());
    // What a shell's environment says is checked before it goes on the
    // bus. Terminator's name is its interface's too, made apart for each
    // display.
    static const QRegularExpression name(QStringLiteral("^net\\.tenshu\\.Terminator2[0-9a-f]*$"));
    if (!name.match(service).hasMatch() || path != QStringLiteral("/net/tenshu/Terminator2"))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, service, QStringLiteral("get_focused_terminal"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, answerWithin);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    const QString terminal = reply.arguments().constFirst().toString();
    static const QRegularExpression id(QStringLiteral("^urn:uuid:[0-9a-f-]+$"));
    return id.match(terminal).hasMatch() ? std::optional(terminal) : std::nullopt;
}

} // namespace tovalit
