#include "support/data_file_error.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace tovalit {

namespace {

struct KnownReason {
    int code;
    const char16_t *text;
};

// The system's reasons a user can act on; they come in the system's own
// words (English on most desktops, in the process's locale) inside the
// detail, after a path or alone.
constexpr std::array<KnownReason, 6> knownReasons{{
    {ENOSPC, u"磁盘空间已满"},
    {EDQUOT, u"磁盘配额已用完"},
    {EACCES, u"没有访问权限"},
    {EPERM, u"没有访问权限"},
    {EROFS, u"文件所在的文件系统是只读的"},
    {EIO, u"磁盘读写出错"},
}};

QString inUsersWords(QString detail) {
    for (const KnownReason &reason : knownReasons)
        detail.replace(QString::fromLocal8Bit(std::strerror(reason.code)),
                       QString::fromUtf16(reason.text));
    return detail;
}

} // namespace

DataFileError::DataFileError(QString fileTitle, Kind kind, QString detail)
    : m_fileTitle(std::move(fileTitle))
    , m_kind(kind)
    , m_detail(inUsersWords(std::move(detail))) {}

QString DataFileError::localizedDescription() const {
    switch (m_kind) {
    case Kind::ReadFailed:
        return joinedWithDetail(QStringLiteral("无法读取") + m_fileTitle, m_detail);
    case Kind::WriteFailed:
        return joinedWithDetail(QStringLiteral("无法写入") + m_fileTitle, m_detail);
    case Kind::SetAsideFailed:
        return joinedWithDetail(QStringLiteral("无法备份无法识别的") + m_fileTitle, m_detail);
    case Kind::NotRead:
        return joinedWithDetail(m_fileTitle + QStringLiteral("尚未读取成功，已保留原文件"),
                                m_detail);
    }
    return {};
}

} // namespace tovalit
