#include "models/personal_lexicon_snapshot.h"

#include "models/lexicon_json_reader.h"
#include "support/json_text.h"
#include "support/uuid_text.h"

#include <QJsonArray>

#include <optional>

namespace tovalit {

namespace {

// The list of dictations learnt from, as this application lays it out:
// an id a line, under its key among the learning state's. Every dictation
// is listed, so a long history's start reads tens of thousands of them;
// read here from the bytes, the general reader has none to make strings
// of. Its place is where the key's line is found, once, at that depth
// (a string holds no line break); whether that is the learning state's is
// for the general reader to say of the rest.
struct LaidOutIds {
    // The bytes between the brackets.
    qsizetype begin = 0;
    qsizetype end = 0;
    QList<QUuid> ids;
};

constexpr QByteArrayView idsKeyLine = "\n        \"processedRecordIDs\": [\n";
constexpr QByteArrayView idsClosing = "        ]";
constexpr QByteArrayView idLineStart = "            \"";
// Stands for the ids in what the general reader reads: no id looks so.
constexpr QByteArrayView idsStandIn = "\"\\u0000ids\\u0000\"\n";

std::optional<LaidOutIds> laidOutIds(QByteArrayView bytes) {
    const qsizetype key = bytes.indexOf(idsKeyLine);
    if (key < 0 || bytes.indexOf(idsKeyLine, key + 1) >= 0)
        return std::nullopt;
    LaidOutIds found;
    found.begin = key + idsKeyLine.size() - 1;
    qsizetype at = found.begin + 1;
    if (bytes.sliced(at).startsWith(idsClosing)) {
        found.end = at;
        return found;
    }
    // Each line: the indent, the id in quotes, a comma but after the last.
    constexpr qsizetype idLength = 36;
    constexpr qsizetype lineLength = 12 + 1 + idLength + 1;
    for (;;) {
        if (bytes.size() - at < lineLength + 1 || !bytes.sliced(at).startsWith(idLineStart) ||
            bytes[at + lineLength - 1] != '"')
            return std::nullopt;
        const auto id = uuidtext::parse(QLatin1StringView(bytes.sliced(at + 13, idLength)));
        if (!id)
            return std::nullopt;
        found.ids.append(*id);
        at += lineLength;
        const bool more = bytes[at] == ',';
        at += more ? 1 : 0;
        if (at >= bytes.size() || bytes[at] != '\n')
            return std::nullopt;
        ++at;
        if (!more)
            break;
    }
    if (!bytes.sliced(at).startsWith(idsClosing))
        return std::nullopt;
    found.end = at;
    return found;
}

// The snapshot read with the ids laid out as this application writes them
// taken from the bytes; nothing when they are not so laid out, or not in
// the learning state, for the general reader to read it all.
std::optional<PersonalLexiconSnapshot> withLaidOutIds(QByteArrayView bytes) {
    std::optional<LaidOutIds> laidOut = laidOutIds(bytes);
    if (!laidOut)
        return std::nullopt;
    QByteArray rest;
    rest.reserve(bytes.size() - (laidOut->end - laidOut->begin) + idsStandIn.size());
    rest.append(bytes.first(laidOut->begin)).append(idsStandIn).append(bytes.sliced(laidOut->end));
    std::optional<QJsonObject> object = json::parseObject(rest);
    if (!object)
        return std::nullopt;
    const QString learningKey = QStringLiteral("historyLearningState");
    const QString idsKey = QStringLiteral("processedRecordIDs");
    QJsonObject learning = object->value(learningKey).toObject();
    if (learning.value(idsKey) != QJsonArray{QStringLiteral(u"\u0000ids\u0000")})
        return std::nullopt;
    learning.insert(idsKey, QJsonArray());
    object->insert(learningKey, learning);
    PersonalLexiconSnapshot snapshot = PersonalLexiconSnapshot::fromJson(*object);
    snapshot.historyLearningState.processedRecordIDs = std::move(laidOut->ids);
    return snapshot;
}

} // namespace

QJsonObject PersonalLexiconSnapshot::toJson() const {
    QJsonArray entryArray;
    for (const PersonalLexiconEntry &entry : entries)
        entryArray.append(entry.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("entries"), entryArray);
    object.insert(QStringLiteral("cloudState"), cloudState.toJson());
    object.insert(QStringLiteral("historyLearningState"), historyLearningState.toJson());
    return object;
}

PersonalLexiconSnapshot PersonalLexiconSnapshot::fromJson(const QJsonObject &object) {
    const LexiconJsonReader read(object);
    PersonalLexiconSnapshot snapshot;

    const QString entriesKey = QStringLiteral("entries");
    const QJsonArray entryArray = read.requiredArray(entriesKey);
    snapshot.entries.reserve(entryArray.size());
    for (qsizetype i = 0; i < entryArray.size(); ++i) {
        const QString location = entriesKey + u'[' + QString::number(i) + u']';
        const QJsonObject entry = LexiconJsonReader::objectElement(entryArray.at(i), location);
        snapshot.entries.append(LexiconJsonReader::decodeNested(
            location, [&] { return PersonalLexiconEntry::fromJson(entry); }));
    }

    const QString cloudKey = QStringLiteral("cloudState");
    const QJsonObject cloud = read.requiredObject(cloudKey);
    snapshot.cloudState = LexiconJsonReader::decodeNested(
        cloudKey, [&] { return PersonalLexiconCloudState::fromJson(cloud); });

    const QString learningKey = QStringLiteral("historyLearningState");
    if (const auto learning = read.optionalObject(learningKey)) {
        snapshot.historyLearningState = LexiconJsonReader::decodeNested(
            learningKey, [&] { return PersonalLexiconHistoryLearningState::fromJson(*learning); });
    }
    return snapshot;
}

QByteArray PersonalLexiconSnapshot::toFileBytes() const {
    return json::pretty(toJson());
}

PersonalLexiconSnapshot PersonalLexiconSnapshot::fromFileBytes(QByteArrayView bytes) {
    if (std::optional<PersonalLexiconSnapshot> snapshot = withLaidOutIds(bytes))
        return std::move(*snapshot);
    const auto object = json::parseObject(bytes);
    if (!object)
        throw LexiconDecodingError(LexiconDecodingError::Problem::NotAnObject, {});
    return fromJson(*object);
}

} // namespace tovalit
