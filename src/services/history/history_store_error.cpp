/*
 * Builds the text shown for a history store error: a fixed message chosen by the error's kind,
 * then the path and the detail joined on through joinedWithDetail.
 */
#include "services/history/history_store_error.h"

namespace tovalit {

HistoryStoreError::HistoryStoreError(Kind kind, QString path, QString detail)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_detail(std::move(detail)) {}

QString HistoryStoreError::localizedDescription() const {
    QString text;
    switch (m_kind) {
    case Kind::folderUnavailable:
        text = QStringLiteral("无法创建历史记录文件夹");
        break;
    case Kind::readFailed:
        text = QStringLiteral("无法读取历史记录");
        break;
    case Kind::writeFailed:
        text = QStringLiteral("无法保存历史记录");
        break;
    case Kind::listFailed:
        text = QStringLiteral("无法读取历史记录文件夹");
        break;
    }
    if (m_path.isEmpty())
        return joinedWithDetail(text, m_detail);
    // With both a path and a detail, the detail goes in full-width parentheses after the path, so
    // path P and detail D give "P（D）". With a path and no detail, the path alone is joined on.
    return joinedWithDetail(text, m_detail.isEmpty() ? m_path
                                                     : m_path + QStringLiteral("（") + m_detail +
                                                           QStringLiteral("）"));
}

} // namespace tovalit
