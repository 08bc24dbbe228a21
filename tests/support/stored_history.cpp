#include "tests/support/stored_history.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace tovalit::testing {

namespace {

std::optional<QByteArray> contents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// How the journal's marks name history.json as it stands: by the
// generation its first record carries, written "0:0:-1:<generation>";
// without one, by device, file, length and time of writing; or "none".
QString markOf(const QString &path, const QJsonArray &stored) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return QStringLiteral("none");
    const QJsonValue generation = stored.at(0).toObject().value(u"historyFileGeneration");
    if (generation.isString())
        return QStringLiteral("0:0:-1:") + generation.toString();
    return QStringLiteral("%1:%2:%3:%4")
        .arg(qulonglong(status.st_dev))
        .arg(qulonglong(status.st_ino))
        .arg(qlonglong(status.st_size))
        .arg(qlonglong(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec);
}

} // namespace

QJsonArray storedHistoryRecords(const QString &dataFolder) {
    const QDir data(dataFolder);
    const QString historyFile = data.filePath(QStringLiteral("history.json"));
    QJsonArray stored;
    if (const auto whole = contents(historyFile))
        stored = QJsonDocument::fromJson(*whole).array();
    QJsonArray records = stored;
    const auto journal = contents(data.filePath(QStringLiteral("history.journal")));
    if (!journal)
        return records;
    const QString historyMark = markOf(historyFile, stored);
    for (const QByteArray &line : journal->split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        // A mark of history.json as it stands: the lines before it are in
        // it already.
        if (record.contains(u"historyFile")) {
            if (record[u"historyFile"].toString() == historyMark)
                records = stored;
            continue;
        }
        if (record.isEmpty())
            continue;
        // A correction stands in its record's place; a deletion takes its
        // records out.
        if (record.contains(u"restated")) {
            const QJsonObject restated = record[u"restated"].toObject();
            for (qsizetype at = 0; at < records.size(); ++at) {
                if (records[at].toObject()[u"id"] == restated[u"id"])
                    records[at] = restated;
            }
            continue;
        }
        if (record.contains(u"deleted")) {
            const QJsonArray gone = record[u"deleted"].toArray();
            for (qsizetype at = records.size() - 1; at >= 0; --at) {
                if (gone.contains(records[at].toObject()[u"id"]))
                    records.removeAt(at);
            }
            continue;
        }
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
    for (const QString &name :
         {QStringLiteral("history.json"), QStringLiteral("history.journal")}) {
        const auto held = contents(data.filePath(name));
        text +=
            "\n" + name.toStdString() + ": " + (held ? held->toStdString() : std::string("(none)"));
    }
    return text;
}

} // namespace tovalit::testing
