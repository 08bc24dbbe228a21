#include "services/text_injection/clipboard_managers.h"

#include <QFileInfo>
#include <QStringList>

namespace tovalit {

bool isClipboardManager(const QString &executable) {
    // Plasma runs its clipboard (klipper's) inside the shell; the others as
    // Debian installs them, and those people add most often.
    static const QStringList managers = {
        QStringLiteral("klipper"),       QStringLiteral("plasmashell"),
        QStringLiteral("gpaste-daemon"), QStringLiteral("parcellite"),
        QStringLiteral("copyq"),         QStringLiteral("diodon"),
        QStringLiteral("xfce4-clipman"), QStringLiteral("clipit"),
        QStringLiteral("glipper"),       QStringLiteral("qlipper"),
        QStringLiteral("greenclip"),     QStringLiteral("clipcatd"),
    };
    return managers.contains(executable);
}

QString executableOfProcess(qint32 processID) {
    const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(processID)).symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

} // namespace tovalit
