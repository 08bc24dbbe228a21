#include "tests/support/stored_history.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tovalit::testing {

namespace {

std::optional<QByteArray> contents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

} // namespace

QJsonArray storedHistoryRecords(const QString &dataFolder) {
    const QDir data(dataFolder);
    QJsonArray records;
    if (const auto whole = contents(data.filePath(QStringLiteral("history.json"))))
        records = QJsonDocument::fromJson(*whole).array();
    const auto journal = contents(data.filePath(QStringLiteral("history.journal")));
    if (!journal)
        return records;
    for (const QByteArray &line : journal->split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.isEmpty())
            continue;
        for (qsizetype at = 0; at < records.size(); ++at) {
            if (records[at].toObject()[u"id"] == record[u"id"]) {
                records.removeAt(at);
                break;
            }
        }
        // Newest first, as history.json lists them.
        records.prepend(record);
    }
    return records;
}

std::string storedHistoryText(const QString &dataFolder) {
    const QDir data(dataFolder);
    std::string text;
    for (const QString &name : {QStringLiteral("history.json"), QStringLiteral("history.journal")}) {
        const auto held = contents(data.filePath(name));
        text += "\n" + name.toStdString() + ": " +
                (held ? held->toStdString() : std::string("(none)"));
    }
    return text;
}

} // namespace tovalit::testing
