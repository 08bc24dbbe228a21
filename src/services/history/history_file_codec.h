#pragma once

#include "models/transcript_record.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tovalit {

class SharedTextChunks;

// The bytes of history.json: a JSON array of records in their JSON form,
// laid out as Qt's indented JSON (keys sorted, four-space indent). Both
// directions run over the cores: a long history holds ten thousand records.
class HistoryFileCodec {
public:
    HistoryFileCodec() = delete;

    struct Decoded {
        QList<TranscriptRecord> records;
        // Empty when the text read; otherwise what is wrong with it.
        QString problem;
    };

    class ElementScanner;

    // Reads the text as it comes, piece by piece: a long history is then
    // not held whole as bytes beside its records. Reads only the layout
    // the store writes (an array of objects); for any other text, which
    // the general parser decides on, feed() and finish() answer nothing,
    // and only decode() of the whole text reads it.
    class Reader {
    public:
        // The text's length, when known, sizes the list of records once.
        explicit Reader(qsizetype expectedBytes = 0);
        ~Reader();
        Reader(const Reader &) = delete;
        Reader &operator=(const Reader &) = delete;

        // Reads the whole elements at the start of `text` (the text that
        // follows what was read so far); how many of its bytes were read.
        // The rest is to be given again, with what comes after it.
        std::optional<qsizetype> feed(QByteArrayView text);
        // Once the text has ended, given its `rest`: its records, or which
        // does not read.
        std::optional<Decoded> finish(QByteArrayView rest);

    private:
        std::optional<qsizetype> read(QByteArrayView text, bool atEnd);
        void decodeElements(QByteArrayView text,
                            const std::vector<std::pair<qsizetype, qsizetype>> &ranges);

        std::unique_ptr<ElementScanner> m_scanner;
        std::unique_ptr<SharedTextChunks> m_texts;
        QList<TranscriptRecord> m_records;
        qsizetype m_expectedBytes = 0;
        qsizetype m_elements = 0;
        std::optional<qsizetype> m_firstUnread;
        bool m_shaped = true;
    };

    static QByteArray encode(const QList<TranscriptRecord> &records);
    // Every element must decode: one that does not makes the whole text
    // unreadable, so nothing is silently dropped.
    static Decoded decode(const QByteArray &text);
};

} // namespace tovalit
