/*
 * Converts the history-learning state to and from a JSON object: ids as upper-case text, ignored
 * terms as a string list, and the last batch date only when it is set. Reading demands both arrays
 * and takes the date as optional.
 */
#include "models/personal_lexicon_history_learning_state.h"

#include "models/lexicon_json_reader.h"
#include "support/json_text.h"
#include "support/uuid_text.h"

#include <QJsonArray>

namespace tovalit {

QJsonObject PersonalLexiconHistoryLearningState::toJson() const {
    QJsonArray ids;
    // Ids are written in the list's own order, so a read gives them back in the same order.
    for (const QUuid &id : processedRecordIDs)
        ids.append(uuidtext::upper(id));
    QJsonObject object;
    object.insert(QStringLiteral("processedRecordIDs"), ids);
    object.insert(QStringLiteral("ignoredNormalizedTerms"),
                  QJsonArray::fromStringList(ignoredNormalizedTerms));
    json::insertDateIfPresent(object, QStringLiteral("lastDailyBatchAt"), lastDailyBatchAt);
    return object;
}

PersonalLexiconHistoryLearningState
PersonalLexiconHistoryLearningState::fromJson(const QJsonObject &object) {
    const LexiconJsonReader read(object);
    PersonalLexiconHistoryLearningState state;
    const QString idsKey = QStringLiteral("processedRecordIDs");
    const QJsonArray ids = read.requiredArray(idsKey);
    state.processedRecordIDs.reserve(ids.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QJsonValue value = ids.at(i);
        // Every dictation learnt from is listed: the place of one is
        // spelled out only when it does not read.
        const auto id = value.isString() ? uuidtext::parse(value.toString()) : std::nullopt;
        // A bad fourth element, for example, is reported at "processedRecordIDs[3]".
        state.processedRecordIDs.append(
            id ? *id
               : LexiconJsonReader::uuidElement(value,
                                                idsKey + u'[' + QString::number(i) + u']'));
    }
    const QString termsKey = QStringLiteral("ignoredNormalizedTerms");
    // Its result is dropped: the call is made for what it checks of the key, so the optional list
    // read next is dereferenced at once.
    read.requiredArray(termsKey);
    state.ignoredNormalizedTerms = *read.optionalStringList(termsKey);
    state.lastDailyBatchAt = read.optionalDate(QStringLiteral("lastDailyBatchAt"));
    return state;
}

} // namespace tovalit
