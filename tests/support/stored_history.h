#pragma once

#include <QJsonArray>
#include <QString>

#include <string>

namespace tovalit::testing {

// The history records a data folder holds, as the application's next start
// reads them: history.json, then the journal of the filings since it was
// last written whole, a later line of a record taking the place of what
// came before; newest first. Read here on their own terms, not through
// the store.
QJsonArray storedHistoryRecords(const QString &dataFolder);
// Both files as they stand, for a failure's message.
std::string storedHistoryText(const QString &dataFolder);

} // namespace tovalit::testing
