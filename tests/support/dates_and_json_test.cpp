/*
 * Unit tests for three text helpers: ISO 8601 dates written in UTC and read only in one strict
 * form, UUIDs written in upper or lower case and parsed strictly from text or bytes, and JSON
 * written with sorted keys and read member by member by type. Two more tests pin down how the JSON
 * readers treat unpaired surrogate escapes and U+FEFF inside strings. Every expectation compares
 * against literal text or against a value built with utc(), so a changed format shows up as a
 * plain mismatch.
 */
#include "support/iso8601.h"
#include "support/json_text.h"
#include "support/uuid_text.h"

#include <QJsonParseError>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace tovalit {
namespace {

using namespace Qt::StringLiterals;

// Milliseconds default to zero, so a utc() value compares equal to what parseStrict returns for a
// whole-second text.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

TEST(Iso8601, WritesUtcWithWholeSecondsAndReadsOnlyTheStrictForm) {
    // The milliseconds are dropped, not rounded: 01:05:01.999 is written as 01:05:01, not
    // 01:05:02.
    EXPECT_EQ(iso8601::formatUtcSeconds(utc(2026, 3, 7, 1, 5, 1, 999)),
              QStringLiteral("2026-03-07T01:05:01Z"));
    // 09:05:01 in Shanghai at UTC+8 is 01:05:01 UTC, so the time is converted to UTC before it is
    // written.
    const QDateTime shanghai(QDate(2026, 3, 7), QTime(9, 5, 1), QTimeZone("Asia/Shanghai"));
    EXPECT_EQ(iso8601::formatUtcSeconds(shanghai), QStringLiteral("2026-03-07T01:05:01Z"));
    EXPECT_EQ(iso8601::formatUtcMilliseconds(utc(2026, 3, 7, 1, 5, 1, 42)),
              QStringLiteral("2026-03-07T01:05:01.042Z"));
    // Before 1970 the half second is still dropped toward the earlier second: 23:59:59.500 is
    // written as 23:59:59, not as midnight.
    EXPECT_EQ(iso8601::formatUtcSeconds(utc(1969, 12, 31, 23, 59, 59, 500)),
              QStringLiteral("1969-12-31T23:59:59Z"));

    EXPECT_EQ(iso8601::parseStrict(u"2026-03-07T01:05:01Z"), utc(2026, 3, 7, 1, 5, 1));
    // Offsets with and without a colon are both accepted and normalised to the same instant:
    // 09:05:01 minus 8 hours, and 20:05:01 plus 5 hours on the day before, both give 01:05:01.
    EXPECT_EQ(iso8601::parseStrict(u"2026-03-07T09:05:01+08:00"), utc(2026, 3, 7, 1, 5, 1));
    EXPECT_EQ(iso8601::parseStrict(u"2026-03-06T20:05:01-0500"), utc(2026, 3, 7, 1, 5, 1));
    // Each entry breaks exactly one rule: fractional seconds, no zone, a space for the T, 30
    // February, hour 24, a one-digit offset hour, a lower-case z, a date alone, an empty text, a
    // trailing space, full-width digits.
    for (const char16_t *refused :
         {u"2026-03-07T01:05:01.123Z", u"2026-03-07T01:05:01", u"2026-03-07 01:05:01Z",
          u"2026-02-30T01:05:01Z", u"2026-03-07T24:00:00Z", u"2026-03-07T01:05:01+8:00",
          u"2026-03-07T01:05:01z", u"2026-03-07", u"", u"2026-03-07T01:05:01Z ",
          u"２０２６-03-07T01:05:01Z"}) {
        // The refused text is printed, so a failure names the case that was let through.
        EXPECT_FALSE(iso8601::parseStrict(refused).has_value())
            << QString::fromUtf16(refused).toStdString();
    }
}

TEST(UuidText, UpperForRecordsLowerForRequestsAndStrictParsing) {
    const QUuid id = QUuid::fromString(u"6f1e2a6c-0b1d-4b5e-9f3a-1234567890ab");
    EXPECT_EQ(uuidtext::upper(id), QStringLiteral("6F1E2A6C-0B1D-4B5E-9F3A-1234567890AB"));
    EXPECT_EQ(uuidtext::lower(id), QStringLiteral("6f1e2a6c-0b1d-4b5e-9f3a-1234567890ab"));
    // Text and bytes (a file's name) read alike: the bytes of anything
    // but the digits and dashes read as nothing.
    const auto parsed = [](const char16_t *text) {
        // The same text is read once as UTF-16 and once as the Latin-1 view of its UTF-8 bytes;
        // for a non-ASCII character such as é the two views differ in length, yet both must be
        // refused alike.
        const QByteArray bytes = QString::fromUtf16(text).toUtf8();
        const auto fromText = uuidtext::parse(text);
        EXPECT_EQ(uuidtext::parse(QLatin1StringView(bytes)), fromText) << bytes.toStdString();
        return fromText;
    };
    EXPECT_EQ(parsed(u"6F1E2A6C-0B1D-4B5E-9F3A-1234567890AB"), id);
    EXPECT_EQ(parsed(u"6f1e2a6c-0b1d-4b5e-9f3a-1234567890ab"), id);
    EXPECT_EQ(parsed(u"00000000-0000-0000-0000-000000000000"), QUuid());
    EXPECT_EQ(parsed(u"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"),
              QUuid::fromString(u"ffffffff-ffff-ffff-ffff-ffffffffffff"));
    // Refused: braces, no dashes, a non-hex letter, a misplaced dash, a full-width A, an é, one
    // digit short, and a lone dash.
    for (const char16_t *notOne :
         {u"{6f1e2a6c-0b1d-4b5e-9f3a-1234567890ab}", u"6f1e2a6c0b1d4b5e9f3a1234567890ab",
          u"6f1e2a6c-0b1d-4b5e-9f3a-1234567890ag", u"6f1e2a6c0-b1d-4b5e-9f3a-1234567890ab",
          u"6f1e2a6c-0b1d-4b5e-9f3a-1234567890a\uFF21", u"6f1e2a6c-0b1d-4b5e-9f3a-1234567890\u00E9",
          u"6f1e2a6c-0b1d-4b5e-9f3a-1234567890a", u"-"}) {
        EXPECT_FALSE(parsed(notOne).has_value()) << QString::fromUtf16(notOne).toStdString();
    }
    // Two freshly made identifiers must differ.
    EXPECT_NE(uuidtext::newUpper(), uuidtext::newUpper());
}

TEST(JsonText, WritesSortedKeysAndReadsMembersByType) {
    // Keys are given out of order, with a non-ASCII value, so the expected text checks both the
    // sorting and the encoding.
    QJsonObject object{{QStringLiteral("zeta"), 1},
                       {QStringLiteral("alpha"), QStringLiteral("你好")}};
    // A nullopt inserts nothing, so "absent" is missing from the written text.
    json::insertIfPresent(object, QStringLiteral("absent"), std::nullopt);
    json::insertDate(object, QStringLiteral("createdAt"), utc(2026, 3, 7, 1, 5, 1));
    const QByteArray compact = json::compact(object);
    // Keys come out sorted alpha, createdAt, zeta; the date is written in the whole-second form,
    // and the Chinese text stays as raw UTF-8 rather than being escaped.
    EXPECT_EQ(compact,
              QByteArray(R"({"alpha":"你好","createdAt":"2026-03-07T01:05:01Z","zeta":1})"));
    EXPECT_TRUE(json::pretty(object).contains('\n'));

    const auto parsed = json::parseObject(compact);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(json::string(*parsed, u"alpha"), QStringLiteral("你好"));
    // The typed readers do not convert between types: a number read as a string gives nothing.
    EXPECT_FALSE(json::string(*parsed, u"zeta").has_value()) << "a number is not a string";
    EXPECT_EQ(json::integer(*parsed, u"zeta"), 1);
    EXPECT_EQ(json::date(*parsed, u"createdAt"), utc(2026, 3, 7, 1, 5, 1));

    const auto numbers = json::parseObject(R"({"half":1.5,"big":1e300,"neg":-3})");
    ASSERT_TRUE(numbers.has_value());
    // integer refuses a fraction (1.5) and a number too large for an integer (1e300), but accepts
    // -3.
    EXPECT_FALSE(json::integer(*numbers, u"half").has_value());
    EXPECT_FALSE(json::integer(*numbers, u"big").has_value());
    EXPECT_EQ(json::integer(*numbers, u"neg"), -3);

    // Each reader refuses the other kind of document, and a truncated object is refused.
    EXPECT_FALSE(json::parseObject("[1,2]").has_value());
    EXPECT_FALSE(json::parseObject("{\"a\":").has_value());
    EXPECT_FALSE(json::parseArray("{}").has_value());
}

// "\uD800" alone is well-formed JSON, but the string it makes cannot be
// written as UTF-8, sent over D-Bus or typed into a field; readers of
// outside JSON get U+FFFD in its place, in keys and values at any depth.
TEST(JsonText, UnpairedSurrogateEscapesReadAsReplacementCharacters) {
    // Unpaired escapes are placed in a value, a key, a nested array value and at a string's end;
    // next to them are a valid pair and an escaped backslash.
    const auto parsed =
        json::parseObject(R"({"a":"x\ud800y","\udc00k":[{"deep":"\uDFFF"}],"pair":"\ud83d\ude00",)"
                          R"("escaped":"\\ud800","end":"z\udbff"})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(json::string(*parsed, u"a"), u"x\ufffdy"_qs);
    const QJsonArray nested = parsed->value(u"\ufffdk"_qs).toArray();
    ASSERT_EQ(nested.size(), 1);
    EXPECT_EQ(nested.at(0).toObject().value(u"deep").toString(), u"\ufffd"_qs);
    EXPECT_EQ(json::string(*parsed, u"pair"), u"\U0001F600"_qs) << "a pair is one character";
    // The double backslash is an escaped backslash followed by plain letters, so the six
    // characters are kept as they are.
    EXPECT_EQ(json::string(*parsed, u"escaped"), u"\\ud800"_qs) << "not an escape";
    EXPECT_EQ(json::string(*parsed, u"end"), u"z\ufffd"_qs);

    // A low surrogate followed by a high one is not a pair, so each one becomes its own U+FFFD.
    const auto array = json::parseArray(R"(["\udc00\ud800", 1])");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->at(0).toString(), u"\ufffd\ufffd"_qs);

    QJsonParseError error{};
    // Given an error pointer, a truncated document reports a Qt error and returns a null document
    // instead of a replaced text.
    const QJsonDocument document = json::parse(R"({"a":"\ud800")", &error);
    EXPECT_NE(error.error, QJsonParseError::NoError) << "errors are reported as Qt reports them";
    EXPECT_TRUE(document.isNull());
    // Without an error pointer, parse still replaces an unpaired escape.
    EXPECT_EQ(json::parse(R"(["\ud800"])").array().at(0).toString(), u"\ufffd"_qs);
}

// U+FEFF at the start of a text is a letter of it (JSON marks no encoding
// inside a string), kept as written: raw or escaped, in keys and values,
// after an escaped quote; a document may still begin with one.
TEST(JsonText, ATextBeginningWithUFeffKeepsIt) {
    // The marker's bytes are placed at the start of a value, at the start of a key, inside an
    // array, after an escaped quote, in escaped form, and at the end of a value.
    const auto parsed =
        json::parseObject("{\"a\":\"\xEF\xBB\xBFx\",\"\xEF\xBB\xBFk\":[\"\xEF\xBB\xBF\"],"
                          "\"q\":\"\\\"\xEF\xBB\xBF\",\"e\":\"\\ufeffy\",\"m\":\"m\xEF\xBB\xBF\"}");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(json::string(*parsed, u"a"), u"\ufeffx"_qs);
    EXPECT_EQ(parsed->value(u"\ufeffk"_qs).toArray().at(0).toString(), u"\ufeff"_qs);
    EXPECT_EQ(json::string(*parsed, u"q"), u"\"\ufeff"_qs);
    EXPECT_EQ(json::string(*parsed, u"e"), u"\ufeffy"_qs);
    EXPECT_EQ(json::string(*parsed, u"m"), u"m\ufeff"_qs);
    // A marker before the document itself is accepted, and the one inside the string is still
    // kept.
    const auto marked = json::parseArray("\xEF\xBB\xBF[\"\xEF\xBB\xBFz\"]");
    ASSERT_TRUE(marked.has_value());
    EXPECT_EQ(marked->at(0).toString(), u"\ufeffz"_qs);
}

} // namespace
} // namespace tovalit
