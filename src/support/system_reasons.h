#pragma once

#include <QString>

namespace tovalit {

// `detail` with the system's reasons a user can act on (a full disk, no
// permission, a read-only file system, a disk error) said in the user's
// words; they come in the system's own (English on most desktops, in the
// process's locale), after a path or alone. The rest stays as it is.
QString systemReasonsInUsersWords(QString detail);

// `text` says that a disk or a quota is full, in the system's words or,
// after systemReasonsInUsersWords(), in the user's.
bool mentionsFullDisk(const QString &text);

} // namespace tovalit
