/*
 * Builds the name a notice shows for a set-aside copy, shortening a folder under home to "~".
 */
#include "support/set_aside_copies.h"

namespace tovalit {

QString setAsideCopyToldName(const QString &path, const std::optional<QString> &elsewhere) {
    const QString name = QFileInfo(path).fileName();
    if (!elsewhere)
        return name;
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    QString folder = *elsewhere;
    if (folder == home || folder.startsWith(home + QDir::separator()))
        folder = u'~' + folder.mid(home.size());
    return folder + QDir::separator() + name;
}

} // namespace tovalit
