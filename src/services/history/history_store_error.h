/*
 * Declares the error the history store raises: which kind of operation failed, the path it
 * concerned, and an optional detail for its description.
 */
#pragma once

#include "support/app_error.h"

#include <QString>

namespace tovalit {

class HistoryStoreError : public AppError {
public:
    enum class Kind { folderUnavailable, readFailed, writeFailed, listFailed };

    HistoryStoreError(Kind kind, QString path, QString detail = {});
    Kind kind() const { return m_kind; }
    QString path() const { return m_path; }
    QString localizedDescription() const override;

private:
    Kind m_kind;
    QString m_path;
    QString m_detail;
};

} // namespace tovalit
