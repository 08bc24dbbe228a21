#pragma once

#include <QString>
#include <QStringView>

#include <mutex>
#include <optional>
#include <vector>

namespace tovalit {

// Large allocations that the blocks of one long read are sealed into, one
// after another, from any thread: tens of thousands of texts in a few
// allocations rather than one per block, their pages mapped a megabyte at
// a time rather than faulted in one by one. A string kept long keeps its
// chunk, so chunks are no larger than the read needs, and at most 8 MB.
class SharedTextChunks {
public:
    // `expectedUnits`: about how many UTF-16 units the read will seal.
    explicit SharedTextChunks(qsizetype expectedUnits);

    struct Room {
        QString chunk;
        qsizetype offset = 0;
    };
    // Room for `units` units, in a chunk nothing else writes to there.
    Room room(qsizetype units);

private:
    std::mutex m_lock;
    QString m_chunk;
    qsizetype m_used = 0;
    qsizetype m_mapped = 0;
    const qsizetype m_chunkUnits;
};

// Many short texts decoded one after another and then kept in one
// allocation that all their strings share, in place of one allocation
// each: a long history reads tens of thousands of texts at a start, and
// their allocations (and the threads waiting on the allocator's lock) cost
// more than decoding them.
//
// The strings taken are ordinary QStrings: each ends with a NUL of its
// own, as every QString does; a copy shares the allocation, and changing
// one copies it out first, as with any shared string. The allocation goes
// with the last string taken from it, so a string kept long (a record
// shown or retried) keeps its neighbours' texts too: blocks are meant to
// be small (a few dozen records).
class SharedTextBlock {
public:
    struct Range {
        qsizetype offset = 0;
        qsizetype length = 0;
    };

    // Decodes UTF-8 as textkit::decodeUtf8Strict does; nothing for bytes
    // that are not UTF-8 (nothing is added then).
    std::optional<Range> appendUtf8(QByteArrayView utf8);
    // A text appended since the last clear(), before or after sealing.
    QStringView view(Range range) const;
    // Puts the texts appended so far in one allocation of their size, or
    // in room taken from `chunks`; take() hands out strings sharing it.
    void seal(SharedTextChunks *chunks = nullptr);
    // The text of `range` (of those sealed) as a string sharing the block.
    QString take(Range range) const;
    // Ready for the next block; strings taken keep their texts.
    void clear();

private:
    std::vector<char16_t> m_units;
    QString m_sealed;
    qsizetype m_sealedAt = 0;
};

} // namespace tovalit
