/*
 * Maps a fixed table of errno codes to user-facing texts. systemReasonsInUsersWords replaces each
 * code's strerror text, read in the local 8-bit encoding, with the table's text. mentionsFullDisk
 * looks for either form, for ENOSPC and EDQUOT only.
 */
#include "support/system_reasons.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace tovalit {

namespace {

struct KnownReason {
    int code;
    const char16_t *text;
};

constexpr std::array<KnownReason, 6> knownReasons{{
    {ENOSPC, u"磁盘空间已满"},
    {EDQUOT, u"磁盘配额已用完"},
    {EACCES, u"没有访问权限"},
    {EPERM, u"没有访问权限"},
    {EROFS, u"文件所在的文件系统是只读的"},
    {EIO, u"磁盘读写出错"},
}};

} // namespace

bool mentionsFullDisk(const QString &text) {
    for (const KnownReason &reason : knownReasons) {
        if ((reason.code == ENOSPC || reason.code == EDQUOT) &&
            (text.contains(QString::fromLocal8Bit(std::strerror(reason.code))) ||
             text.contains(QString::fromUtf16(reason.text))))
            return true;
    }
    return false;
}

QString systemReasonsInUsersWords(QString detail) {
    // EACCES and EPERM share one text, so after replacement the two can no longer be told apart.
    for (const KnownReason &reason : knownReasons)
        detail.replace(QString::fromLocal8Bit(std::strerror(reason.code)),
                       QString::fromUtf16(reason.text));
    return detail;
}

} // namespace tovalit
