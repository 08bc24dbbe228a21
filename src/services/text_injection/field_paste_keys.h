#pragma once

#include "models/active_interaction_context.h"
#include "platform/display_session.h"
#include "platform/paste_keys.h"
#include "services/text_injection/focused_input_context.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace tovalit {

class DesktopKeyboardPaste;
class KeySender;
class PasteReadBack;
class WindowSystem;

// The paste keys for a field: whether keys sent through the X server reach
// its window, which process they go to, and the keys themselves, on the
// program's own paste keys, through the X server or on the keyboard the
// desktop lends.
//
// GUI thread.
class FieldPasteKeys {
public:
    // `desktopKeyboard` and `reads` outlive this.
    FieldPasteKeys(std::shared_ptr<KeySender> keySender, DesktopKeyboardPaste &desktopKeyboard,
                   std::shared_ptr<WindowSystem> windowSystem, DisplaySession displaySession,
                   PasteReadBack &reads);

    // The process of the X server's active window in a Wayland session;
    // nothing elsewhere, or without one.
    std::optional<qint32> activeXWindowProcessInWaylandSession() const;
    // Whether Ctrl+V sent through the X server reaches the focused
    // window: not a native window of a Wayland session.
    QCoro::Task<bool> reachFocusedWindow(std::optional<FocusedInputContext> effective,
                                         std::optional<qint32> contextProcess,
                                         std::optional<qint32> activeXWindowProcess);
    // The process whose window the keys go to, where known.
    QCoro::Task<std::optional<qint32>>
    target(std::optional<FocusedInputContext> effective,
           std::optional<ActiveInteractionContext> interactionContext);
    // Whether the window the dictation was meant for is still in front:
    // the search before the keys may have taken long enough for the user
    // to move on.
    bool
    targetStillInFront(const std::optional<ActiveInteractionContext> &interactionContext) const;
    // The program's paste keys, through the X server or on the desktop's
    // keyboard; false when they could not be sent.
    QCoro::Task<bool> press(bool onDesktopKeyboard,
                            std::optional<ActiveInteractionContext> interactionContext);

private:
    std::shared_ptr<KeySender> m_keySender;
    DesktopKeyboardPaste &m_desktopKeyboard;
    std::shared_ptr<WindowSystem> m_windowSystem;
    DisplaySession m_displaySession;
    PasteReadBack &m_reads;
};

} // namespace tovalit
