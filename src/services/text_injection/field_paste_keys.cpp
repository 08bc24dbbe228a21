/*
 * Decides where and how a field's paste keys go. In a Wayland session it checks whether keys sent
 * through the X server reach the focused window's process. It names the process the keys are meant
 * for. It sends the program's own paste keys either through the X server's key sender or on the
 * desktop keyboard. Process lookups go through the shared read-back object, and the reach check
 * and the key press each log their outcome.
 */
#include "services/text_injection/field_paste_keys.h"

#include "platform/key_sender.h"
#include "platform/window_system.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/desktop_keyboard_paste.h"
#include "services/text_injection/front_window.h"
#include "services/text_injection/paste_read_back.h"
#include "services/text_injection/program_paste_keys.h"

namespace tovalit {

namespace {

// An absent process is logged as <nil>, so a missing id stands apart from any number.
QString pidText(std::optional<qint32> processIdentifier) {
    return processIdentifier ? QString::number(*processIdentifier) : QStringLiteral("<nil>");
}

// Logs the two processes reachFocusedWindow compared when it found that the keys would not reach
// the focused window.
void logPasteUnreachable(std::optional<qint32> focused, std::optional<qint32> activeX) {
    TovalitDebugLogger::log(QStringLiteral("insert.paste"), [focused, activeX]() -> QString {
        return QStringLiteral("not-sent | reason=wayland-window | focusedPid=") + pidText(focused) +
               QStringLiteral(" | xActivePid=") + pidText(activeX);
    });
}

// When the keys went out: the desktop's part of a paste begins there.
void logKeys(bool pressed, bool onDesktopKeyboard, PasteKeys keys) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.keys"),
        QStringLiteral("sent=") + (pressed ? QStringLiteral("true") : QStringLiteral("false")) +
            QStringLiteral(" | keys=") + pasteKeysText(keys) + QStringLiteral(" | via=") +
            (onDesktopKeyboard ? QStringLiteral("desktop-keyboard") : QStringLiteral("x-server")));
}

// Emacs scrolls on Ctrl+V; the program in front is pasted into on its own
// keys.
PasteKeys pasteKeysFor(const std::optional<ActiveInteractionContext> &interaction) {
    // Without an interaction context the keys fall back to Ctrl+V. Otherwise the program is looked
    // up by its bundle ID and app name.
    if (!interaction)
        return PasteKeys::controlV;
    return pasteKeysOf({interaction->bundleID, interaction->appName});
}

} // namespace

FieldPasteKeys::FieldPasteKeys(std::shared_ptr<KeySender> keySender,
                               DesktopKeyboardPaste &desktopKeyboard,
                               std::shared_ptr<WindowSystem> windowSystem,
                               DisplaySession displaySession, PasteReadBack &reads)
    : m_keySender(std::move(keySender))
    , m_desktopKeyboard(desktopKeyboard)
    , m_windowSystem(std::move(windowSystem))
    , m_displaySession(displaySession)
    , m_reads(reads) {}

// Outside Wayland, or without a window system, there is no X active window to compare against, so
// nothing is returned.
std::optional<qint32> FieldPasteKeys::activeXWindowProcessInWaylandSession() const {
    if (!m_displaySession.wayland || !m_windowSystem)
        return std::nullopt;
    if (const auto active = m_windowSystem->frontmostApplication())
        return active->processIdentifier;
    return std::nullopt;
}

QCoro::Task<bool> FieldPasteKeys::reachFocusedWindow(std::optional<FocusedInputContext> effective,
                                                     std::optional<qint32> contextProcess,
                                                     std::optional<qint32> activeXWindowProcess) {
    // Outside a Wayland session the check is skipped and the keys count as reaching.
    if (!m_displaySession.wayland)
        co_return true;
    std::optional<qint32> focused;
    // The focused element's own process is preferred. The context's process stands in where there
    // is no element or its process could not be read.
    if (effective)
        focused = co_await m_reads.processOf(effective->element);
    if (!focused)
        focused = contextProcess;
    const bool reaches = m_displaySession.xServerKnowsFocusedWindow(activeXWindowProcess, focused);
    if (!reaches)
        logPasteUnreachable(focused, activeXWindowProcess);
    co_return reaches;
}

QCoro::Task<std::optional<qint32>>
FieldPasteKeys::target(std::optional<FocusedInputContext> effective,
                       std::optional<ActiveInteractionContext> interactionContext) {
    // Tried in order: the focused element's owner, then the interaction context's process where it
    // is positive, then the frontmost application. Nothing is returned when all three fail, and a
    // zero or negative id in the context counts as unknown.
    if (effective) {
        if (const std::optional<qint32> owner = co_await m_reads.processOf(effective->element))
            co_return owner;
    }
    if (interactionContext && interactionContext->processIdentifier > 0)
        co_return interactionContext->processIdentifier;
    if (m_windowSystem) {
        if (const auto front = m_windowSystem->frontmostApplication())
            co_return front->processIdentifier;
    }
    co_return std::nullopt;
}

bool FieldPasteKeys::targetStillInFront(
    const std::optional<ActiveInteractionContext> &interactionContext) const {
    // Without a context, meantFor stays empty and the shared check decides what that means.
    std::optional<qint32> meantFor;
    if (interactionContext)
        meantFor = interactionContext->processIdentifier;
    return tovalit::targetStillInFront(m_windowSystem.get(), m_displaySession, meantFor,
                                       QStringLiteral("insert.pasteboard"));
}

QCoro::Task<bool>
FieldPasteKeys::press(bool onDesktopKeyboard,
                      std::optional<ActiveInteractionContext> interactionContext) {
    const PasteKeys keys = pasteKeysFor(interactionContext);
    bool pressed = false;
    // The desktop keyboard path is awaited, while the X server path sends at once. Either way the
    // result is logged before it is returned.
    if (onDesktopKeyboard)
        pressed = co_await m_desktopKeyboard.press(keys);
    else
        pressed = m_keySender->sendPasteKeys(keys);
    logKeys(pressed, onDesktopKeyboard, keys);
    co_return pressed;
}

} // namespace tovalit
