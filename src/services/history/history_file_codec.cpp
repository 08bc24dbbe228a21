#include "services/history/history_file_codec.h"

#include "support/fresh_memory.h"
#include "support/iso8601.h"
#include "support/json_text.h"
#include "support/shared_text_block.h"
#include "support/uuid_text.h"

#include <QLocale>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tovalit {

namespace {

void appendJsonString(QByteArray &out, const QString &text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *c = run; c != end; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(run, c - run);
        run = c + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    out.append(run, end - run);
    out += '"';
}

// "2026-03-07T01:05:01Z", as iso8601::formatUtcSeconds writes it, without
// the cost of a formatted QDateTime::toString per record.
void appendUtcSeconds(QByteArray &out, const QDateTime &time) {
    const qint64 milliseconds = time.toMSecsSinceEpoch();
    const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
    qint64 days = seconds / 86400;
    qint64 secondOfDay = seconds % 86400;
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    const QDate date = QDate(1970, 1, 1).addDays(days);
    if (!date.isValid() || date.year() < 0 || date.year() > 9999) {
        appendJsonString(out, iso8601::formatUtcSeconds(time));
        return;
    }
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02dT%02d:%02d:%02dZ\"", date.year(),
                  date.month(), date.day(), int(secondOfDay / 3600), int(secondOfDay / 60 % 60),
                  int(secondOfDay % 60));
    out += buffer;
}

void appendJsonNumber(QByteArray &out, double value) {
    // A duration that is not a number would be written as null, which no
    // later load accepts: the whole history would become unreadable.
    if (!std::isfinite(value))
        value = 0;
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        out += QByteArray::number(static_cast<qint64>(value));
    else
        out += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

void appendRecordJson(QByteArray &out, const TranscriptRecord &record,
                      std::optional<qint64> generation) {
    bool first = true;
    const auto key = [&](const char *name) {
        out += first ? "        \"" : ",\n        \"";
        first = false;
        out += name;
        out += "\": ";
    };
    const auto optionalString = [&](const char *name, const std::optional<QString> &value) {
        if (value) {
            key(name);
            appendJsonString(out, *value);
        }
    };
    out += "    {\n";
    optionalString("audioFileName", record.audioFileName);
    key("createdAt");
    appendUtcSeconds(out, record.createdAt);
    key("duration");
    appendJsonNumber(out, record.duration);
    if (generation) {
        key(HistoryFileCodec::generationKey);
        out += '"' + QByteArray::number(*generation) + '"';
    }
    key("id");
    out += '"';
    out += record.id.toByteArray(QUuid::WithoutBraces).toUpper();
    out += '"';
    optionalString("note", record.note);
    optionalString("rawTranscript", record.rawTranscript);
    key("status");
    appendJsonString(out, rawValue(record.status));
    key("transcript");
    appendJsonString(out, record.transcript);
    optionalString("transcriptFileName", record.transcriptFileName);
    out += "\n    }";
}

// The history file, laid out as QJsonDocument's indented form (keys
// sorted, four-space indent) but written straight from the records, in
// parallel chunks: ten thousand records take milliseconds, not a hundred.
QByteArray historyJson(const QList<TranscriptRecord> &records, std::optional<qint64> generation) {
    constexpr qsizetype chunkSize = 512;
    std::vector<QByteArray> chunks((records.size() + chunkSize - 1) / chunkSize);
    QtConcurrent::blockingMap(chunks, [&](QByteArray &chunk) {
        const qsizetype first = (&chunk - chunks.data()) * chunkSize;
        const qsizetype last = std::min(first + chunkSize, records.size());
        chunk.reserve((last - first) * 1400);
        for (qsizetype i = first; i < last; ++i) {
            if (i != first)
                chunk += ",\n";
            appendRecordJson(chunk, records[i], i == 0 ? generation : std::nullopt);
        }
    });
    QByteArray out;
    qsizetype total = 4;
    for (const QByteArray &chunk : chunks)
        total += chunk.size() + 2;
    out.reserve(total);
    out += "[\n";
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (i != 0)
            out += ",\n";
        out += chunks[i];
    }
    out += records.isEmpty() ? "]\n" : "\n]\n";
    return out;
}

bool isJsonSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::optional<qint64> generationIn(const QJsonObject &element) {
    bool ok = false;
    const qint64 generation =
        json::string(element, QString::fromLatin1(HistoryFileCodec::generationKey))
            .value_or(QString())
            .toLongLong(&ok);
    if (!ok || generation <= 0)
        return std::nullopt;
    return generation;
}

std::optional<qint64> generationIn(QByteArrayView element) {
    // Only the first element carries it: the general parser, once a read,
    // costs nothing to speak of.
    if (!element.contains(HistoryFileCodec::generationKey))
        return std::nullopt;
    const std::optional<QJsonObject> object = json::parseObject(element);
    return object ? generationIn(*object) : std::nullopt;
}

} // namespace

const char *const HistoryFileCodec::generationKey = "historyFileGeneration";

// Finds the elements of a JSON array whose elements are all objects, by
// matching braces outside strings, in text that may come in pieces; each
// element is then parsed on its own. It fails once the text is not shaped
// like that (the caller falls back to the general parser).
class HistoryFileCodec::ElementScanner {
public:
    using Range = std::pair<qsizetype, qsizetype>;

    // The ranges of the elements `text` holds whole, from its start; the
    // scan goes on from `consumed`, where the next text given is to start.
    // Nothing once the text is not so shaped; with `atEnd`, also when the
    // array does not close, or anything but space follows it.
    std::optional<std::vector<Range>> scan(QByteArrayView text, bool atEnd, qsizetype &consumed) {
        std::vector<Range> ranges;
        qsizetype i = 0;
        const qsizetype size = text.size();
        for (;;) {
            while (i < size && isJsonSpace(text[i]))
                ++i;
            consumed = i;
            if (i == size) {
                if (atEnd && m_state != State::closed)
                    return std::nullopt;
                return ranges;
            }
            const char c = text[i];
            switch (m_state) {
            case State::opening:
                if (c != '[')
                    return std::nullopt;
                m_state = State::firstElement;
                ++i;
                continue;
            case State::firstElement:
            case State::afterElement:
                if (c == ']') {
                    m_state = State::closed;
                    ++i;
                    continue;
                }
                if (m_state == State::afterElement) {
                    if (c != ',')
                        return std::nullopt;
                    m_state = State::nextElement;
                    ++i;
                    continue;
                }
                break;
            case State::nextElement:
                break;
            case State::closed:
                return std::nullopt;
            }
            if (c != '{')
                return std::nullopt;
            const qsizetype end = elementEnd(text, i);
            if (end < 0) {
                // Cut off by the end of this piece: read again with the next.
                if (atEnd)
                    return std::nullopt;
                return ranges;
            }
            ranges.emplace_back(i, end);
            m_state = State::afterElement;
            i = end;
        }
    }

private:
    enum class State { opening, firstElement, afterElement, nextElement, closed };

    // Past the brace that closes the object opening at `start`; -1 when
    // the text ends first.
    static qsizetype elementEnd(QByteArrayView text, qsizetype start) {
        const qsizetype size = text.size();
        int depth = 0;
        bool inString = false;
        for (qsizetype i = start; i < size; ++i) {
            if (inString) {
                // Texts are most of the bytes: their end is looked for at
                // once, a quote after an odd run of backslashes being
                // part of the text.
                const void *quote = std::memchr(text.data() + i, '"', std::size_t(size - i));
                if (!quote)
                    return -1;
                i = static_cast<const char *>(quote) - text.data();
                qsizetype slashes = 0;
                while (text[i - 1 - slashes] == '\\')
                    ++slashes;
                inString = slashes % 2 == 1;
                continue;
            }
            const char c = text[i];
            if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if ((c == '}' || c == ']') && --depth == 0) {
                return i + 1;
            }
        }
        return -1;
    }

    State m_state = State::opening;
};

namespace {

// --- Reading a record as the store writes it ---------------------------------------

// Reads one JSON string from `at` (its opening quote) in the text of one
// element into `texts`; moves `at` past its closing quote. Nothing when it
// holds what only the general parser reads as Qt does (a surrogate escape,
// which is paired or replaced there) or is not JSON (a control character,
// a bad escape, bytes that are no UTF-8): the caller then leaves the
// element to that parser.
std::optional<SharedTextBlock::Range> storeShapedString(QByteArrayView text, qsizetype &at,
                                                        SharedTextBlock &texts) {
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    const qsizetype start = ++at;
    bool escaped = false;
    for (; at < text.size() && text[at] != '"'; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20)
            return std::nullopt;
        if (byte == '\\') {
            escaped = true;
            ++at;
        }
    }
    if (at >= text.size())
        return std::nullopt;
    const QByteArrayView raw = text.sliced(start, at - start);
    ++at;
    if (!escaped)
        return texts.appendUtf8(raw);
    QByteArray unescaped;
    unescaped.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            unescaped += raw[i];
            continue;
        }
        if (++i >= raw.size())
            return std::nullopt;
        switch (raw[i]) {
        case '"':
        case '\\':
        case '/':
            unescaped += raw[i];
            break;
        case 'b':
            unescaped += '\b';
            break;
        case 'f':
            unescaped += '\f';
            break;
        case 'n':
            unescaped += '\n';
            break;
        case 'r':
            unescaped += '\r';
            break;
        case 't':
            unescaped += '\t';
            break;
        case 'u': {
            bool ok = false;
            const uint code = i + 4 < raw.size() ? raw.sliced(i + 1, 4).toUInt(&ok, 16) : 0;
            if (!ok || (code >= 0xD800 && code <= 0xDFFF))
                return std::nullopt;
            for (qsizetype digit = i + 1; digit <= i + 4; ++digit) {
                if (!std::isxdigit(static_cast<unsigned char>(raw[digit])))
                    return std::nullopt;
            }
            unescaped += QString(QChar(char16_t(code))).toUtf8();
            i += 4;
            break;
        }
        default:
            return std::nullopt;
        }
    }
    return texts.appendUtf8(unescaped);
}

// A short text of ASCII alone without escapes (an id, a time, a status) as
// its bytes, read without a string of its own: a long history has tens of
// thousands of them, each parsed once and dropped. Nothing, and `at` left
// where it was, for any other text.
std::optional<QByteArrayView> storeShapedAscii(QByteArrayView text, qsizetype &at) {
    constexpr qsizetype longest = 64;
    if (at >= text.size() || text[at] != '"')
        return std::nullopt;
    const qsizetype start = at + 1;
    for (qsizetype end = start; end < text.size() && end - start <= longest; ++end) {
        const auto byte = static_cast<unsigned char>(text[end]);
        if (byte == '"') {
            at = end + 1;
            return text.sliced(start, end - start);
        }
        if (byte < 0x20 || byte >= 0x80 || byte == '\\')
            return std::nullopt;
    }
    return std::nullopt;
}

// A JSON number from `at`, as its grammar has it; moves `at` past it.
std::optional<double> storeShapedNumber(QByteArrayView text, qsizetype &at) {
    const qsizetype start = at;
    const auto digits = [&] {
        const qsizetype first = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at - first;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    const qsizetype firstDigit = at;
    if (digits() == 0 || (text[firstDigit] == '0' && at - firstDigit > 1))
        return std::nullopt;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (digits() == 0)
            return std::nullopt;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (digits() == 0)
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + at, value);
    if (error != std::errc() || end != text.data() + at || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The values of one element as the store writes it: an object of the
// record's own keys, each once, with text values and a number for the
// duration; nothing for any other shape (a null, a key of a later version,
// a surrogate escape).
struct StoreShapedFields {
    enum Key {
        audio,
        created,
        duration,
        generation,
        id,
        note,
        raw,
        status,
        transcript,
        transcriptFile,
        count
    };
    // Where each text stands in the block it was read into.
    std::optional<SharedTextBlock::Range> texts[count];
    // The short ASCII texts read as bytes, in place of `texts`.
    std::optional<QByteArrayView> ascii[count];
    std::optional<double> seconds;

    bool has(Key key) const { return texts[key] || ascii[key]; }
    // The text of `key` (there), as UTF-16 in `buffer` when read as bytes.
    QStringView view(Key key, const SharedTextBlock &block, char16_t (&buffer)[64]) const {
        if (texts[key])
            return block.view(*texts[key]);
        const QByteArrayView bytes = *ascii[key];
        std::copy(bytes.begin(), bytes.end(), buffer);
        return QStringView(buffer, bytes.size());
    }
};

std::optional<StoreShapedFields> storeShapedFields(QByteArrayView text, SharedTextBlock &block) {
    using Key = StoreShapedFields::Key;
    static const std::pair<QByteArrayView, Key> keys[] = {
        {"audioFileName", Key::audio},
        {"createdAt", Key::created},
        {"duration", Key::duration},
        {HistoryFileCodec::generationKey, Key::generation},
        {"id", Key::id},
        {"note", Key::note},
        {"rawTranscript", Key::raw},
        {"status", Key::status},
        {"transcript", Key::transcript},
        {"transcriptFileName", Key::transcriptFile}};
    StoreShapedFields fields;
    qsizetype at = 0;
    const auto skipSpace = [&] {
        while (at < text.size() && isJsonSpace(text[at]))
            ++at;
    };
    // Past `expected` and the space after it; false where it is not next.
    const auto take = [&](char expected) {
        skipSpace();
        if (at >= text.size() || text[at] != expected)
            return false;
        ++at;
        skipSpace();
        return true;
    };
    if (!take('{'))
        return std::nullopt;
    for (;;) {
        if (at >= text.size() || text[at] != '"')
            return std::nullopt;
        const qsizetype nameStart = at + 1;
        const qsizetype nameEnd = text.indexOf('"', nameStart);
        if (nameEnd < 0)
            return std::nullopt;
        const QByteArrayView name = text.sliced(nameStart, nameEnd - nameStart);
        const auto known = std::find_if(std::begin(keys), std::end(keys),
                                        [&](const auto &key) { return key.first == name; });
        at = nameEnd + 1;
        if (known == std::end(keys) || !take(':'))
            return std::nullopt;
        if (known->second == Key::duration) {
            if (fields.seconds || !(fields.seconds = storeShapedNumber(text, at)))
                return std::nullopt;
        } else if (fields.has(known->second)) {
            return std::nullopt;
        } else if (known->second == Key::id || known->second == Key::created ||
                   known->second == Key::status || known->second == Key::generation) {
            fields.ascii[known->second] = storeShapedAscii(text, at);
            if (!fields.ascii[known->second] &&
                !(fields.texts[known->second] = storeShapedString(text, at, block)))
                return std::nullopt;
        } else if (!(fields.texts[known->second] = storeShapedString(text, at, block))) {
            return std::nullopt;
        }
        if (take(','))
            continue;
        if (!take('}'))
            return std::nullopt;
        break;
    }
    if (at != text.size())
        return std::nullopt;
    return fields;
}

// What TranscriptRecord::fromJson would make of those values, its texts
// taken from `block` (sealed); nothing for a value it would refuse, which
// the general parser then decides on.
std::optional<TranscriptRecord> recordOf(const StoreShapedFields &fields,
                                         const SharedTextBlock &block) {
    using Key = StoreShapedFields::Key;
    const auto &texts = fields.texts;
    if (!fields.has(Key::id) || !fields.has(Key::created) || !fields.seconds ||
        !texts[Key::transcript])
        return std::nullopt;
    char16_t buffer[64];
    const auto parsedID = uuidtext::parse(fields.view(Key::id, block, buffer));
    const auto createdAt = iso8601::parseStrict(fields.view(Key::created, block, buffer));
    if (!parsedID || !createdAt)
        return std::nullopt;
    const auto optionalText = [&](Key key) -> std::optional<QString> {
        if (!texts[key])
            return std::nullopt;
        return block.take(*texts[key]);
    };
    TranscriptRecord record;
    record.id = *parsedID;
    record.createdAt = *createdAt;
    record.duration = *fields.seconds;
    record.transcript = block.take(*texts[Key::transcript]);
    record.rawTranscript = optionalText(Key::raw);
    record.audioFileName = optionalText(Key::audio);
    record.transcriptFileName = optionalText(Key::transcriptFile);
    record.note = optionalText(Key::note);
    if (fields.has(Key::status)) {
        const auto parsed =
            transcriptRecordStatusFromRawValue(fields.view(Key::status, block, buffer));
        if (!parsed)
            return std::nullopt;
        record.status = *parsed;
    }
    return record;
}

// The records of a run of elements, read into `records` (as many); false
// at each one that does not read. Those shaped as the store writes them
// are read straight into their records, their texts sharing one block;
// anything else as any JSON is read.
void decodeRun(QByteArrayView text, const std::pair<qsizetype, qsizetype> *ranges,
               TranscriptRecord *records, unsigned char *unread, qsizetype count,
               SharedTextChunks &chunks) {
    thread_local SharedTextBlock block;
    std::vector<std::optional<StoreShapedFields>> shaped(std::size_t(count), std::nullopt);
    for (qsizetype i = 0; i < count; ++i) {
        const auto &[begin, end] = ranges[i];
        shaped[std::size_t(i)] = storeShapedFields(text.sliced(begin, end - begin), block);
    }
    block.seal(&chunks);
    for (qsizetype i = 0; i < count; ++i) {
        std::optional<TranscriptRecord> record;
        if (shaped[std::size_t(i)])
            record = recordOf(*shaped[std::size_t(i)], block);
        if (!record) {
            const auto &[begin, end] = ranges[i];
            if (const auto object = json::parseObject(text.sliced(begin, end - begin)))
                record = TranscriptRecord::fromJson(*object);
        }
        if (record)
            records[i] = std::move(*record);
        else
            unread[i] = 1;
    }
    block.clear();
}

} // namespace

QByteArray HistoryFileCodec::encode(const QList<TranscriptRecord> &records,
                                    std::optional<qint64> generation) {
    return historyJson(records, generation);
}

HistoryFileCodec::Reader::Reader(qsizetype expectedBytes)
    : m_scanner(std::make_unique<ElementScanner>())
    // A text takes no more UTF-16 units than it took bytes.
    , m_texts(std::make_unique<SharedTextChunks>(expectedBytes))
    , m_expectedBytes(expectedBytes) {}

HistoryFileCodec::Reader::~Reader() = default;

std::optional<qsizetype> HistoryFileCodec::Reader::feed(QByteArrayView text) {
    return read(text, false);
}

namespace {

QString unreadableProblem(qsizetype first, qsizetype count) {
    if (count == 1)
        return QStringLiteral("第 %1 条记录无法解析").arg(first + 1);
    return QStringLiteral("第 %1 条等 %2 条记录无法解析").arg(first + 1).arg(count);
}

} // namespace

std::optional<HistoryFileCodec::Decoded> HistoryFileCodec::Reader::finish(QByteArrayView rest) {
    if (!read(rest, true))
        return std::nullopt;
    Decoded decoded;
    decoded.generation = m_generation;
    if (!m_unread.empty()) {
        // The slots of the elements that did not read go; the rest keep
        // their order.
        qsizetype kept = 0;
        std::size_t next = 0;
        for (qsizetype i = 0; i < m_records.size(); ++i) {
            if (next < m_unread.size() && m_unread[next] == i) {
                ++next;
                continue;
            }
            if (kept != i)
                m_records[kept] = std::move(m_records[i]);
            ++kept;
        }
        m_records.resize(kept);
        decoded.unreadableRecords = qsizetype(m_unread.size());
        decoded.problem = unreadableProblem(m_unread.front(), decoded.unreadableRecords);
    }
    decoded.records = std::move(m_records);
    return decoded;
}

std::optional<qsizetype> HistoryFileCodec::Reader::read(QByteArrayView text, bool atEnd) {
    if (!m_shaped)
        return std::nullopt;
    qsizetype consumed = 0;
    const auto ranges = m_scanner->scan(text, atEnd, consumed);
    if (!ranges) {
        m_shaped = false;
        return std::nullopt;
    }
    decodeElements(text, *ranges);
    return consumed;
}

void HistoryFileCodec::Reader::decodeElements(
    QByteArrayView text, const std::vector<std::pair<qsizetype, qsizetype>> &ranges) {
    const qsizetype base = m_elements;
    m_elements += qsizetype(ranges.size());
    if (ranges.empty())
        return;
    if (base == 0)
        m_generation =
            generationIn(text.sliced(ranges[0].first, ranges[0].second - ranges[0].first));
    // Parsing and decoding the records is spread over the cores (a long
    // history holds ten thousand of them) in runs, each straight into its
    // places in the list: no second list of every record, and no copy of
    // one.
    constexpr qsizetype runLength = 64;
    const qsizetype count = qsizetype(ranges.size());
    // Room for the whole history at once, as far as the first piece tells,
    // rather than a larger list for each piece.
    if (m_records.isEmpty() && m_expectedBytes > 0)
        m_records.reserve(qsizetype(double(count) * double(m_expectedBytes) /
                                    double(ranges.back().second) * 1.05) +
                          1);
    if (m_records.capacity() >= base + count)
        mapBeforeWriting(m_records.constData() + base,
                         std::size_t(count) * sizeof(TranscriptRecord));
    m_records.resize(base + count);
    std::vector<unsigned char> unread(ranges.size(), 0);
    std::vector<qsizetype> runs;
    for (qsizetype first = 0; first < count; first += runLength)
        runs.push_back(first);
    TranscriptRecord *const slots = m_records.data() + base;
    QtConcurrent::blockingMap(runs, [&](qsizetype first) {
        decodeRun(text, ranges.data() + first, slots + first, unread.data() + first,
                  std::min(runLength, count - first), *m_texts);
    });
    for (std::size_t i = 0; i < unread.size(); ++i) {
        if (unread[i])
            m_unread.push_back(base + qsizetype(i));
    }
}

HistoryFileCodec::Decoded HistoryFileCodec::decode(const QByteArray &text) {
    Reader reader;
    if (const std::optional<qsizetype> consumed = reader.feed(text)) {
        if (std::optional<Decoded> decoded = reader.finish(QByteArrayView(text).sliced(*consumed)))
            return std::move(*decoded);
    }
    // Not shaped as the store writes it: the general parser decides.
    const auto array = json::parseArray(text);
    Decoded decoded;
    if (!array) {
        decoded.problem = QStringLiteral("不是 JSON 数组");
        return decoded;
    }
    std::optional<qsizetype> firstUnread;
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (i == 0 && element.isObject())
            decoded.generation = generationIn(element.toObject());
        const auto record =
            element.isObject() ? TranscriptRecord::fromJson(element.toObject()) : std::nullopt;
        if (record) {
            decoded.records.append(*record);
        } else {
            firstUnread = firstUnread.value_or(i);
            ++decoded.unreadableRecords;
        }
    }
    if (firstUnread)
        decoded.problem = unreadableProblem(*firstUnread, decoded.unreadableRecords);
    return decoded;
}

} // namespace tovalit
