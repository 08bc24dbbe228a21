#pragma once

#include <QString>

#include <optional>

namespace tovalit {

class WindowSystem;
struct DisplaySession;

// Keys go to whichever window is in front when they go out, not to the one
// the dictation was meant for: a focus search that took long may find the
// user already in another program.
//
// Whether the window in front still belongs to `target`, the process the
// dictation was meant for. Only the X server tells who is in front, so in
// a Wayland session, or where either process is unknown, it is taken to.
// `logArea`: where a change is logged.
bool targetStillInFront(WindowSystem *windows, const DisplaySession &session,
                        std::optional<qint32> target, const QString &logArea);

// What the user is told when the keys were held back for that.
QString focusMovedNotice();

} // namespace tovalit
