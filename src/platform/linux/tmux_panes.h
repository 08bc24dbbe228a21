#pragma once

#include <QtGlobal>

#include <optional>

namespace tovalit {

// The pane tmux shows to one of its clients: the process id of the pane's
// first process (its shell), asked of the tmux server the client talks to
// (the socket its command line names, in the folder its environment
// names). Nothing when tmux does not answer within `answerWithin`
// milliseconds. Blocks: never on the GUI thread.
std::optional<qint32> tmuxPaneInFront(qint32 clientProcessID, int answerWithin);

} // namespace tovalit
