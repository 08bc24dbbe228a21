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
        // The records that read, in the text's order.
        QList<TranscriptRecord> records;
        // Empty when the whole text read; otherwise what is wrong with it.
        QString problem;
        // How many elements of the array did not read as records, the
        // others being in `records`; none when the text as a whole is no
        // array of them (see `problem`).
        qsizetype unreadableRecords = 0;
        // Written into the first record by the last whole write of this
        // version (see encode()); nothing in a file an earlier version or
        // another program wrote.
        std::optional<qint64> generation;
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
        // The places of the elements that did not read, in order; their
        // slots in m_records are dropped at the end.
        std::vector<qsizetype> m_unread;
        std::optional<qint64> m_generation;
        bool m_shaped = true;
    };

    // With a generation, the first record carries it under a key of its
    // own ("historyFileGeneration"), which readers of the record's JSON
    // form pass over as one they do not know: the history.json a journal
    // follows is named by it, wherever the file is copied or restored.
    // An empty history has no record to carry one.
    static QByteArray encode(const QList<TranscriptRecord> &records,
                             std::optional<qint64> generation = std::nullopt);
    // An element that does not read costs that record alone: the others
    // are read, and the problem says how many did not, so that the caller
    // keeps the file for the user rather than drop them silently.
    static Decoded decode(const QByteArray &text);
    // The key the generation is written under.
    static const char *const generationKey;
};

} // namespace tovalit
