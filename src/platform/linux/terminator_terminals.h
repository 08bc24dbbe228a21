#pragma once

#include <QString>

#include <optional>

namespace tovalit {

// Which of Terminator's terminals last had the focus: the id it gave that
// terminal's shell ("urn:uuid:…"), asked of the Terminator at `service` on
// the session bus, object `path`. Nothing when it does not answer within
// `answerWithin` milliseconds, or names none. Blocks: never on the GUI
// thread.
std::optional<QString> terminatorFocusedTerminal(const QString &service, const QString &path,
                                                 int answerWithin);

} // namespace tovalit
