#include "support/shared_text_block.h"

#include "support/fresh_memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unicode/ustring.h>

namespace tovalit {

std::optional<SharedTextBlock::Range> SharedTextBlock::appendUtf8(QByteArrayView utf8) {
    if (utf8.size() > std::numeric_limits<int32_t>::max() / 2)
        return std::nullopt;
    const qsizetype offset = qsizetype(m_units.size());
    // UTF-16 never takes more units than UTF-8 takes bytes; the rest is
    // given back at once below.
    m_units.resize(m_units.size() + std::size_t(utf8.size()) + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    // u_strFromUTF8 refuses overlong forms, surrogates, values past
    // U+10FFFF and truncated sequences with U_INVALID_CHAR_FOUND.
    if (!utf8.isEmpty()) {
        u_strFromUTF8(reinterpret_cast<UChar *>(m_units.data() + offset),
                      static_cast<int32_t>(utf8.size()), &length, utf8.data(),
                      static_cast<int32_t>(utf8.size()), &status);
    }
    if (U_FAILURE(status)) {
        m_units.resize(std::size_t(offset));
        return std::nullopt;
    }
    m_units[std::size_t(offset + length)] = u'\0';
    m_units.resize(std::size_t(offset + length + 1));
    return Range{offset, length};
}

QStringView SharedTextBlock::view(Range range) const {
    return QStringView(m_units.data() + range.offset, range.length);
}

SharedTextChunks::SharedTextChunks(qsizetype expectedUnits)
    : m_chunkUnits(std::clamp<qsizetype>(expectedUnits, 16 << 10, 4 << 20)) {}

SharedTextChunks::Room SharedTextChunks::room(qsizetype units) {
    const std::lock_guard lock(m_lock);
    if (m_chunk.isNull() || m_chunkUnits - m_used < units) {
        // What is left of a full chunk stays unused: the chunk is shared,
        // so no string grows into it.
        m_chunk = QString(std::max(units, m_chunkUnits), Qt::Uninitialized);
        m_used = 0;
        m_mapped = 0;
    }
    Room room{m_chunk, m_used};
    m_used += units;
    if (m_used > m_mapped) {
        constexpr qsizetype step = 512 << 10;
        const qsizetype mapped = std::min(m_chunk.size(), std::max(m_used, m_mapped + step));
        mapBeforeWriting(m_chunk.constData() + m_mapped,
                         std::size_t(mapped - m_mapped) * sizeof(char16_t));
        m_mapped = mapped;
    }
    return room;
}

void SharedTextBlock::seal(SharedTextChunks *chunks) {
    m_sealedAt = 0;
    if (m_units.empty()) {
        m_sealed = QString();
    } else if (!chunks) {
        // One string holds the whole block (its last NUL is the string's
        // own); the texts are slices of its allocation.
        m_sealed = QString(reinterpret_cast<const QChar *>(m_units.data()),
                           qsizetype(m_units.size()) - 1);
    } else {
        SharedTextChunks::Room room = chunks->room(qsizetype(m_units.size()));
        // The room is this block's alone, in a chunk other strings share:
        // written through its pointer, not a detaching accessor.
        std::memcpy(room.chunk.data_ptr().data() + room.offset, m_units.data(),
                    m_units.size() * sizeof(char16_t));
        m_sealed = std::move(room.chunk);
        m_sealedAt = room.offset;
    }
}

QString SharedTextBlock::take(Range range) const {
    if (range.length == 0)
        return QString();
    // data_ptr() only hands out the block's string; nothing changes it.
    QString::DataPointer &whole = const_cast<QString &>(m_sealed).data_ptr();
    QTypedArrayData<char16_t> *const header = whole.d_ptr();
    header->ref();
    return QString(
        QString::DataPointer(header, whole.data() + m_sealedAt + range.offset, range.length));
}

void SharedTextBlock::clear() {
    m_units.clear();
    m_sealed = QString();
    m_sealedAt = 0;
}

} // namespace tovalit
