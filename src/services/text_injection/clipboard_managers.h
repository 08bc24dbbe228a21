#pragma once

#include <QString>

namespace tovalit {

// Whether a program of that executable name keeps a history of the
// clipboard and copies it about on its own: it takes the selections over
// with copies of what others wrote (of our dictation too), a moment after
// they changed.
bool isClipboardManager(const QString &executable);

// The executable name of the process, as /proc shows it; empty once it has
// gone, or where it cannot be read.
QString executableOfProcess(qint32 processID);

} // namespace tovalit
