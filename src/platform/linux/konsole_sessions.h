#pragma once

#include <QString>

#include <optional>

namespace tovalit {

// Which of a Konsole window's tabs is in front: the number of its session
// (the N of "/Sessions/N"), asked of the Konsole that serves the window
// (`service` on the session bus, `windowPath` "/Windows/M"). Nothing when
// it does not answer within `answerWithin` milliseconds. Blocks: never on
// the GUI thread.
std::optional<int> konsoleCurrentSession(const QString &service, const QString &windowPath,
                                         int answerWithin);

} // namespace tovalit
