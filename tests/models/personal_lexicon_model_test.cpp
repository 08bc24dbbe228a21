/*
 * Unit tests for the personal lexicon's data model: how entries read from JSON settle their
 * channel, sharing scope, texts and counts, what the derived predicates and hit counting report,
 * how the cloud state cleans a sync namespace, and how a whole snapshot is written to file bytes
 * and read back. Entries are built either from a complete JSON object that each case overrides or
 * trims, or through the entry's constructor with fixed dates and a fresh id. Refused input is
 * checked through the thrown LexiconDecodingError, whose location gives the dotted path, with list
 * positions in brackets, of the member that failed.
 */
#include "models/lexicon_decoding_error.h"
#include "models/personal_lexicon_snapshot.h"
#include "support/json_text.h"
#include "support/textkit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>
#include <limits>

namespace tovalit {
namespace {

// The creation and update time given to every constructed entry; it is the same instant as the
// date strings in entryJson, so written dates can be compared against it.
const QDateTime march1 = QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0), Qt::UTC);

// A text that does not parse records a test failure naming the text and yields an empty object, so
// the caller still runs to its own checks.
QJsonObject objectFrom(const char *json) {
    const auto object = json::parseObject(QByteArray(json));
    EXPECT_TRUE(object.has_value()) << json;
    return object.value_or(QJsonObject());
}

// Starts from a complete hotword entry that reads without error, then applies the overrides in
// order. An Undefined value removes the member; any other value, Null included, replaces or adds
// it. For example, {{"targetText", QJsonValue::Undefined}} gives an object without targetText,
// which the entry reader refuses.
QJsonObject entryJson(std::initializer_list<std::pair<QString, QJsonValue>> overrides) {
    QJsonObject object{
        {"id", "6B1F0D2E-52C1-4F4B-9D0A-3C6F2B9E1A77"},
        {"kind", "hotword"},
        {"targetText", "Kovarindel"},
        {"learningSource", "manual"},
        {"hitCount", 1},
        {"enabled", true},
        {"cloudSyncStatus", "pending"},
        {"createdAt", "2026-03-01T08:30:00Z"},
        {"updatedAt", "2026-03-01T08:30:00Z"},
    };
    for (const auto &[key, value] : overrides) {
        // Undefined is the only way to drop a member: a Null value stays in the object as a null
        // member, which is how the "null members count as absent" case is built.
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
    }
    return object;
}

// Uses the full constructor with a new random id, two unset optionals after the kind, pending sync
// status, both dates at march1 and the trailing optional empty, so only kind, texts, source, count
// and enabled vary between tests.
PersonalLexiconEntry makeEntry(PersonalLexiconEntryKind kind, std::optional<QString> source,
                               QString target, PersonalLexiconEntrySource learning,
                               qint64 hitCount = 1, bool enabled = true) {
    return PersonalLexiconEntry(QUuid::createUuid(), kind, std::nullopt, std::nullopt,
                                std::move(source), std::move(target), learning, hitCount, enabled,
                                PersonalLexiconCloudSyncStatus::pending, march1, march1,
                                std::nullopt);
}

// The table shows that a replacement, or any entry on the replace channel, reads as userPrivate
// even when a published scope is given. A boost entry keeps the scope it has and defaults to
// sharedGlossaryCandidate when none is given.
TEST(PersonalLexiconEntryModel, ReadingResolvesChannelAndScopeFromKind) {
    struct Case {
        const char *name;
        std::initializer_list<std::pair<QString, QJsonValue>> members;
        PersonalLexiconChannel channel;
        PersonalLexiconSharingScope scope;
    };
    const Case cases[] = {
        {"replacement without channel ignores a published scope",
         {{"kind", "replacement"},
          {"sourceText", "orin ai"},
          {"sharingScope", "sharedGlossaryPublished"}},
         PersonalLexiconChannel::replace,
         PersonalLexiconSharingScope::userPrivate},
        {"hot word with neither",
         {},
         PersonalLexiconChannel::boost,
         PersonalLexiconSharingScope::sharedGlossaryCandidate},
        {"null members count as absent",
         {{"channel", QJsonValue::Null}, {"sharingScope", QJsonValue::Null}},
         PersonalLexiconChannel::boost,
         PersonalLexiconSharingScope::sharedGlossaryCandidate},
        {"hot word on the replace channel keeps it",
         {{"channel", "replace"}, {"sharingScope", "sharedGlossaryPublished"}},
         PersonalLexiconChannel::replace,
         PersonalLexiconSharingScope::userPrivate},
        {"boost keeps a given scope",
         {{"sharingScope", "sharedGlossaryPublished"}},
         PersonalLexiconChannel::boost,
         PersonalLexiconSharingScope::sharedGlossaryPublished},
    };
    for (const Case &c : cases) {
        // Only channel and sharingScope are checked. Every other member comes from entryJson
        // unchanged, so a failure here points at resolution from kind and not at a malformed
        // entry.
        const auto entry = PersonalLexiconEntry::fromJson(entryJson(c.members));
        EXPECT_EQ(entry.channel, c.channel) << c.name;
        EXPECT_EQ(entry.sharingScope, c.scope) << c.name;
    }
}

TEST(PersonalLexiconEntryModel, ReadingAndConstructionNormaliseTextsAndCounts) {
    // A zero or negative hit count reads as 1, and the constructor does the same for 0, so neither
    // path keeps such a count for these inputs.
    for (const int count : {0, -7}) {
        EXPECT_EQ(PersonalLexiconEntry::fromJson(entryJson({{"hitCount", count}})).hitCount, 1);
    }
    EXPECT_EQ(makeEntry(PersonalLexiconEntryKind::hotword, std::nullopt, "x",
                        PersonalLexiconEntrySource::manual, 0)
                  .hitCount,
              1);

    // The target loses its surrounding spaces and newline. The whitespace-only source is kept as
    // an empty string rather than dropped, displayText falls back to the target alone, and the
    // empty source yields no normalised key.
    const auto replacement = PersonalLexiconEntry::fromJson(entryJson(
        {{"kind", "replacement"}, {"sourceText", "   "}, {"targetText", "  OrinAI  \n"}}));
    EXPECT_EQ(replacement.targetText, "OrinAI");
    ASSERT_TRUE(replacement.sourceText.has_value()) << "a blank source stays present";
    EXPECT_EQ(*replacement.sourceText, "");
    EXPECT_EQ(replacement.displayText(), "OrinAI");
    EXPECT_FALSE(replacement.normalizedSourceKey().has_value());

    // A replacement with a source displays as "source -> target". A hotword shows only its target
    // even when a source is set.
    const auto pair = makeEntry(PersonalLexiconEntryKind::replacement, QString("a"), "b",
                                PersonalLexiconEntrySource::manual);
    EXPECT_EQ(pair.displayText(), "a -> b");
    const auto hotwordWithSource = makeEntry(PersonalLexiconEntryKind::hotword, QString("a"), "b",
                                             PersonalLexiconEntrySource::manual);
    EXPECT_EQ(hotwordWithSource.displayText(), "b");
}

TEST(PersonalLexiconEntryModel, DerivedPredicates) {
    // A history-frequency hotword with 2 hits counts as a history candidate while disabled, but
    // this disabled one takes no part in recognition.
    auto candidate = makeEntry(PersonalLexiconEntryKind::hotword, std::nullopt, "Kovarindel",
                               PersonalLexiconEntrySource::historyFrequency, 2, false);
    EXPECT_TRUE(candidate.isHistoryCandidate()) << "disabled does not matter";
    EXPECT_FALSE(candidate.participatesInRecognition());
    // At 3 hits the same entry is no longer a candidate.
    candidate.hitCount = 3;
    EXPECT_FALSE(candidate.isHistoryCandidate());

    // At 10 hits and enabled, a history-frequency entry takes part in recognition but is
    // system-managed: it is not synced to the cloud and not shown to the user. The manual entry
    // below is not a candidate and is both synced and shown.
    const auto frequent = makeEntry(PersonalLexiconEntryKind::hotword, std::nullopt, "Kovarindel",
                                    PersonalLexiconEntrySource::historyFrequency, 10);
    EXPECT_TRUE(frequent.participatesInRecognition());
    EXPECT_FALSE(frequent.participatesInCloudSync());
    EXPECT_TRUE(frequent.isSystemManaged());
    EXPECT_FALSE(frequent.isUserVisible());

    const auto manual = makeEntry(PersonalLexiconEntryKind::hotword, std::nullopt, "Kovarindel",
                                  PersonalLexiconEntrySource::manual, 1);
    EXPECT_FALSE(manual.isHistoryCandidate());
    EXPECT_TRUE(manual.participatesInCloudSync());
    EXPECT_TRUE(manual.isUserVisible());

    // Surrounding whitespace is trimmed, full-width letters fold to ASCII, case is lowered and the
    // accent is dropped, so the padded full-width input becomes "cafe".
    EXPECT_EQ(PersonalLexiconEntry::normalizedValue(u"  ＣａＦÉ\n"), "cafe");
}

// Starting one below the qint64 maximum, adding 5 would overflow. markApplied clamps the count at
// the maximum and stamps both updatedAt and lastAppliedAt with the given time.
TEST(PersonalLexiconEntryModel, MarkAppliedSaturatesAndStampsDates) {
    auto entry =
        makeEntry(PersonalLexiconEntryKind::hotword, std::nullopt, "x",
                  PersonalLexiconEntrySource::manual, std::numeric_limits<qint64>::max() - 1);
    const QDateTime later = march1.addDays(1);
    entry.markApplied(5, later);
    EXPECT_EQ(entry.hitCount, std::numeric_limits<qint64>::max());
    EXPECT_EQ(entry.updatedAt, later);
    EXPECT_EQ(entry.lastAppliedAt, later);
    entry.hitCount = 4;
    // Applying zero leaves the count as it was.
    entry.markApplied(0, later);
    EXPECT_EQ(entry.hitCount, 4);
    entry.cloudSyncStatus = PersonalLexiconCloudSyncStatus::synced;
    // markPendingSync turns a synced entry back to pending and moves updatedAt to the given time.
    entry.markPendingSync(later.addSecs(5));
    EXPECT_EQ(entry.cloudSyncStatus, PersonalLexiconCloudSyncStatus::pending);
    EXPECT_EQ(entry.updatedAt, later.addSecs(5));
}

TEST(PersonalLexiconCloudStateModel, SanitizedSyncNamespace) {
    // Only ASCII letters and digits survive, lower-cased, and the result is cut to 32 characters.
    // "My-Team_01" gives "myteam01", "ÄBC" loses the Ä, and the 40-character sample keeps its
    // first 32.
    EXPECT_EQ(PersonalLexiconCloudState::sanitizedSyncNamespace(QString("My-Team_01")), "myteam01");
    EXPECT_EQ(PersonalLexiconCloudState::sanitizedSyncNamespace(QString("ÄBC")), "bc");
    const QString forty = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd");
    EXPECT_EQ(PersonalLexiconCloudState::sanitizedSyncNamespace(forty), forty.left(32).toLower());

    const QRegularExpression random(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    // Absent, empty, punctuation-only and all-non-ASCII inputs leave nothing usable. Each call on
    // them yields a fresh 32-digit lower-case hex string, so two calls on the same input differ
    // and all eight results are distinct.
    for (const std::optional<QString> &unusable :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("----"),
          std::optional<QString>("词库命名空间")}) {
        const QString first = PersonalLexiconCloudState::sanitizedSyncNamespace(unusable);
        const QString second = PersonalLexiconCloudState::sanitizedSyncNamespace(unusable);
        EXPECT_TRUE(random.match(first).hasMatch()) << first.toStdString();
        EXPECT_NE(first, second);
        seen << first << second;
    }
    EXPECT_EQ(seen.size(), 8);

    // A state whose namespace is already valid comes back unchanged, other members included. The
    // empty state gets a namespace filled in, a new one on each call.
    PersonalLexiconCloudState valid;
    valid.syncNamespace = QStringLiteral("team42");
    valid.hotwordTableName = QStringLiteral("kept");
    EXPECT_EQ(valid.ensuringSyncNamespace(), valid);
    const auto ensured = PersonalLexiconCloudState::empty().ensuringSyncNamespace();
    ASSERT_TRUE(ensured.syncNamespace.has_value());
    EXPECT_NE(ensured.syncNamespace,
              PersonalLexiconCloudState::empty().ensuringSyncNamespace().syncNamespace);
}

TEST(PersonalLexiconSnapshotModel,
     WrittenFormOmitsAbsentOptionalsAndUsesUpperCaseIdsAndWholeSeconds) {
    PersonalLexiconSnapshot snapshot;
    // The id is given in lower case; the written form must upper-case it.
    const QUuid id = QUuid::fromString(QStringLiteral("6b1f0d2e-52c1-4f4b-9d0a-3c6f2b9e1a77"));
    // createdAt carries 750 ms. updatedAt is 16:30 at +8 hours, the same instant as march1 in UTC.
    // Both are written as the same whole-second UTC string.
    snapshot.entries.append(PersonalLexiconEntry(
        id, PersonalLexiconEntryKind::hotword, std::nullopt, std::nullopt, std::nullopt,
        "Kovarindel", PersonalLexiconEntrySource::manual, 4, true,
        PersonalLexiconCloudSyncStatus::synced, march1.addMSecs(750),
        QDateTime(QDate(2026, 3, 1), QTime(16, 30, 0), Qt::OffsetFromUTC, 8 * 3600), std::nullopt));
    snapshot.historyLearningState.processedRecordIDs.append(id);

    // Exactly three top-level keys are written. The default cloud state writes as an empty object,
    // and absent optionals are left out rather than written as null, while the empty ignored-terms
    // list is still written. Channel and scope, left unset in the constructor, are written as
    // resolved.
    const QJsonObject written = snapshot.toJson();
    EXPECT_EQ(written.keys(), (QStringList{"cloudState", "entries", "historyLearningState"}));
    EXPECT_TRUE(written["cloudState"].toObject().isEmpty());
    const QJsonObject entry = written["entries"].toArray().at(0).toObject();
    EXPECT_EQ(entry["id"].toString(), "6B1F0D2E-52C1-4F4B-9D0A-3C6F2B9E1A77");
    EXPECT_FALSE(entry.contains("sourceText"));
    EXPECT_FALSE(entry.contains("lastAppliedAt"));
    EXPECT_EQ(entry["channel"].toString(), "boost");
    EXPECT_EQ(entry["sharingScope"].toString(), "sharedGlossaryCandidate");
    EXPECT_EQ(entry["createdAt"].toString(), "2026-03-01T08:30:00Z");
    EXPECT_EQ(entry["updatedAt"].toString(), "2026-03-01T08:30:00Z");
    const QJsonObject learning = written["historyLearningState"].toObject();
    EXPECT_EQ(learning["processedRecordIDs"].toArray().at(0).toString(),
              "6B1F0D2E-52C1-4F4B-9D0A-3C6F2B9E1A77");
    EXPECT_FALSE(learning.contains("lastDailyBatchAt"));
    EXPECT_TRUE(learning.contains("ignoredNormalizedTerms"));

    // Dates lose their fraction on the way through the file, so the entry
    // read back differs from the original by less than a second.
    const auto readBack = PersonalLexiconSnapshot::fromFileBytes(snapshot.toFileBytes());
    // The read-back differs only by the dropped 750 ms. Setting createdAt to march1 makes the two
    // equal, showing that nothing else changed.
    EXPECT_NE(readBack, snapshot);
    EXPECT_EQ(readBack.entries.at(0).createdAt, march1);
    snapshot.entries[0].createdAt = march1;
    EXPECT_EQ(readBack, snapshot);
}

TEST(PersonalLexiconSnapshotModel, RoundTripOfEveryOptionalMember) {
    PersonalLexiconSnapshot full;
    // Sets every optional member: a source with an inner space, the maximal hit count, disabled,
    // localOnly, a last-applied date and all seven cloud-state members. Its dates are whole
    // seconds, so the round trip must reproduce it exactly, as it must the empty snapshot.
    full.entries.append(PersonalLexiconEntry(
        QUuid::createUuid(), PersonalLexiconEntryKind::replacement, std::nullopt, std::nullopt,
        QString("向量 数据库"), "向量数据库", PersonalLexiconEntrySource::insertionCorrection,
        std::numeric_limits<qint64>::max(), false, PersonalLexiconCloudSyncStatus::localOnly,
        march1, march1.addSecs(60), march1.addSecs(120)));
    full.cloudState = PersonalLexiconCloudState{"team42",
                                                "hid",
                                                "tovalit-personal-hotwords-team42",
                                                "rid",
                                                "tovalit-personal-replacements-team42",
                                                march1,
                                                "上次同步失败"};
    full.historyLearningState.processedRecordIDs = {QUuid::createUuid(), QUuid::createUuid()};
    full.historyLearningState.ignoredNormalizedTerms = {"foo", "方案"};
    full.historyLearningState.lastDailyBatchAt = march1;
    EXPECT_EQ(PersonalLexiconSnapshot::fromFileBytes(full.toFileBytes()), full);

    const auto empty =
        PersonalLexiconSnapshot::fromFileBytes(PersonalLexiconSnapshot::empty().toFileBytes());
    EXPECT_EQ(empty, PersonalLexiconSnapshot::empty());
}

// The list of dictations learnt from is read straight from the bytes when
// laid out as written here; any other layout, or the list found anywhere
// but the learning state, reads as the general reader reads it.
TEST(PersonalLexiconSnapshotModel, TheLearntListReadsTheSameInEveryLayout) {
    const QUuid a = QUuid::fromString(u"6b1f0d2e-52c1-4f4b-9d0a-3c6f2b9e1a77");
    const QUuid b = QUuid::fromString(u"00000000-0000-4000-8000-00000000000a");
    // Each snapshot carries a cloud error message with quotes and a backslash, plus an ignored
    // term spelled like the list's key. A reader scanning the bytes for the list must not mistake
    // these for it. Listing a twice checks that order and duplicates are kept.
    const auto snapshotWith = [](QList<QUuid> ids) {
        PersonalLexiconSnapshot snapshot;
        snapshot.cloudState.lastErrorMessage = QStringLiteral("含“引号”与\\n");
        snapshot.historyLearningState.processedRecordIDs = std::move(ids);
        snapshot.historyLearningState.ignoredNormalizedTerms = {"processedRecordIDs"};
        return snapshot;
    };
    const QByteArray written = snapshotWith({a, b, a}).toFileBytes();
    struct Layout {
        const char *what;
        QByteArray bytes;
        // When reads is empty, fromFileBytes must throw; refusedAt, when set, is the location the
        // error must report.
        std::optional<PersonalLexiconSnapshot> reads; // nothing: refused
        const char *refusedAt = nullptr;
    };
    QByteArray inCloudState = snapshotWith({}).toFileBytes();
    const QByteArray upperA = a.toString(QUuid::WithoutBraces).toUpper().toLatin1();
    // The learning list is rewritten onto one line holding b, and the cloud state gains its own
    // processedRecordIDs holding a at the same indentation. Only b may be read, because the cloud
    // state's member is not the learning list.
    inCloudState.replace("\"processedRecordIDs\": [\n        ]\n",
                         QByteArray("\"processedRecordIDs\": [\"" +
                                    b.toString(QUuid::WithoutBraces).toLatin1() + "\"]\n"));
    inCloudState.replace("\"cloudState\": {\n",
                         QByteArray("\"cloudState\": {\n        \"processedRecordIDs\": [\n"
                                    "            \"" +
                                    upperA + "\"\n        ],\n"));
    // QByteArray::replace changes both copies of a to an id ending in a non-hex character, so the
    // first element refused is index 0.
    const QByteArray badId =
        QByteArray(written).replace(upperA, "6B1F0D2E-52C1-4F4B-9D0A-3C6F2B9E1A7G");
    const Layout layouts[] = {
        {"as written, three ids", written, snapshotWith({a, b, a})},
        {"as written, one id", snapshotWith({b}).toFileBytes(), snapshotWith({b})},
        {"as written, none", snapshotWith({}).toFileBytes(), snapshotWith({})},
        {"on one line", json::compact(snapshotWith({a, b}).toJson()), snapshotWith({a, b})},
        {"with Windows line ends", QByteArray(written).replace("\n", "\r\n"),
         snapshotWith({a, b, a})},
        {"a key of that name elsewhere, at the same depth", inCloudState, snapshotWith({b})},
        {"a comma after the last id", QByteArray(written).replace("\"\n        ]", "\",\n        ]"),
         std::nullopt},
        {"an id that does not read", badId, std::nullopt,
         "historyLearningState.processedRecordIDs[0]"},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.what);
        // An unexpected read fails the ASSERT inside the try, and an unexpected
        // LexiconDecodingError fails the EXPECT in the catch. Any other exception type leaves the
        // loop and fails the test.
        try {
            const PersonalLexiconSnapshot read = PersonalLexiconSnapshot::fromFileBytes(layout.bytes);
            ASSERT_TRUE(layout.reads) << "read: " << layout.bytes.constData();
            EXPECT_EQ(read, *layout.reads);
        } catch (const LexiconDecodingError &error) {
            EXPECT_FALSE(layout.reads) << error.location().toStdString();
            if (layout.refusedAt) {
                EXPECT_EQ(error.location().toStdString(), layout.refusedAt);
            }
        }
    }
}

TEST(PersonalLexiconSnapshotModel, LenientAndStrictReading) {
    // The learning state is read leniently: absent or null gives the empty state, and an unknown
    // top-level member is ignored. Entries and cloudState are required, as the refused table
    // shows.
    const auto withoutLearning =
        PersonalLexiconSnapshot::fromJson(objectFrom(R"({"entries":[],"cloudState":{}})"));
    EXPECT_EQ(withoutLearning, PersonalLexiconSnapshot::empty());
    const auto nullLearning = PersonalLexiconSnapshot::fromJson(
        objectFrom(R"({"entries":[],"cloudState":{},"historyLearningState":null,"extra":1})"));
    EXPECT_EQ(nullLearning, PersonalLexiconSnapshot::empty());

    struct Refused {
        const char *json;
        const char *location;
    };
    // A learning state without its list, a non-string namespace, a date with a fractional second,
    // a bad or non-string id and a non-object entry are each refused at the named path. The empty
    // entry object is refused without its location being checked.
    const Refused refused[] = {
        {R"({"cloudState":{}})", "entries"},
        {R"({"entries":[]})", "cloudState"},
        {R"({"entries":[],"cloudState":{},"historyLearningState":{"lastDailyBatchAt":"2026-03-01T08:30:00Z"}})",
         "historyLearningState.processedRecordIDs"},
        {R"({"entries":[],"cloudState":{"syncNamespace":7}})", "cloudState.syncNamespace"},
        {R"({"entries":[],"cloudState":{"lastSyncedAt":"2026-03-01T08:30:00.5Z"}})",
         "cloudState.lastSyncedAt"},
        {R"({"entries":[],"cloudState":{},"historyLearningState":{"processedRecordIDs":["nope"],"ignoredNormalizedTerms":[]}})",
         "historyLearningState.processedRecordIDs[0]"},
        {R"({"entries":[],"cloudState":{},"historyLearningState":{"processedRecordIDs":["6B1F0D2E-52C1-4F4B-9D0A-3C6F2B9E1A77",7],"ignoredNormalizedTerms":[]}})",
         "historyLearningState.processedRecordIDs[1]"},
        {R"({"entries":[{}],"cloudState":{}})", nullptr},
        {R"({"entries":[7],"cloudState":{}})", "entries[0]"},
    };
    for (const Refused &r : refused) {
        try {
            PersonalLexiconSnapshot::fromJson(objectFrom(r.json));
            ADD_FAILURE() << "read: " << r.json;
        } catch (const LexiconDecodingError &error) {
            if (r.location) {
                EXPECT_EQ(error.location().toStdString(), r.location) << r.json;
            }
            // Every refusal's localised message begins with the same fixed prefix, whatever the
            // location.
            EXPECT_TRUE(error.localizedDescription().startsWith(u"个人词库数据格式无效："));
        }
    }

    // One entry with a value this version does not know makes the whole
    // snapshot unreadable, and the message says where.
    QJsonArray entries{entryJson({}), entryJson({{"cloudSyncStatus", "archived"}})};
    QJsonObject snapshot{{"entries", entries}, {"cloudState", QJsonObject()}};
    try {
        PersonalLexiconSnapshot::fromJson(snapshot);
        ADD_FAILURE() << "unknown status accepted";
    } catch (const LexiconDecodingError &error) {
        // The location names the entry's index and the member, and the message quotes the unknown
        // value.
        EXPECT_EQ(error.location(), "entries[1].cloudSyncStatus");
        EXPECT_TRUE(error.localizedDescription().contains(u"“archived”"));
    }
    // The entry reader refuses a fractional hit count, a string where a boolean belongs, an id
    // without hyphens, a missing targetText and a date without the ISO "T" and zone.
    for (const auto &bad : {entryJson({{"hitCount", 1.5}}), entryJson({{"enabled", "yes"}}),
                            entryJson({{"id", "6B1F0D2E52C14F4B9D0A3C6F2B9E1A77"}}),
                            entryJson({{"targetText", QJsonValue::Undefined}}),
                            entryJson({{"updatedAt", "2026-03-01 08:30:00"}})}) {
        EXPECT_THROW(PersonalLexiconEntry::fromJson(bad), LexiconDecodingError);
    }
    // Empty bytes and truncated JSON throw the same error type rather than reading as an empty
    // snapshot.
    EXPECT_THROW(PersonalLexiconSnapshot::fromFileBytes(""), LexiconDecodingError);
    EXPECT_THROW(PersonalLexiconSnapshot::fromFileBytes("{\"entries\":["), LexiconDecodingError);
}

} // namespace
} // namespace tovalit
