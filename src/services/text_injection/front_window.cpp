/*
 * Before keys go out, asks the window system which process is in front and compares it with the
 * dictation's target process. When they differ, it logs both process ids under the caller's area
 * and reports false. It also supplies the notice the user is shown when the keys were held back.
 */
#include "services/text_injection/front_window.h"

#include "platform/display_session.h"
#include "platform/window_system.h"
#include "services/settings/tovalit_debug_logger.h"

namespace tovalit {

bool targetStillInFront(WindowSystem *windows, const DisplaySession &session,
                        std::optional<qint32> target, const QString &logArea) {
    if (!windows || session.wayland || !target || *target <= 0)
        return true;
    const std::optional<RunningApplication> front = windows->frontmostApplication();
    // A front application with no known process id counts as the target's, so sending stops only
    // when a known, different process is in front.
    if (!front || front->processIdentifier <= 0 || front->processIdentifier == *target)
        return true;
    TovalitDebugLogger::log(logArea, QStringLiteral("focus moved | front=") +
                                         QString::number(front->processIdentifier) +
                                         QStringLiteral(" | target=") + QString::number(*target));
    return false;
}

QString focusMovedNotice() {
    return QStringLiteral("前台窗口已换，未粘贴；文本已复制到剪贴板");
}

} // namespace tovalit
