#include "support/shared_text_block.h"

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

void SharedTextBlock::seal() {
    // One string holds the whole block (its last NUL is the string's own);
    // the texts are slices of its allocation.
    m_sealed = m_units.empty() ? QString()
                               : QString(reinterpret_cast<const QChar *>(m_units.data()),
                                         qsizetype(m_units.size()) - 1);
}

QString SharedTextBlock::take(Range range) const {
    if (range.length == 0)
        return QString();
    // data_ptr() only hands out the block's string; nothing changes it.
    QString::DataPointer &whole = const_cast<QString &>(m_sealed).data_ptr();
    QTypedArrayData<char16_t> *const header = whole.d_ptr();
    header->ref();
    return QString(QString::DataPointer(header, whole.data() + range.offset, range.length));
}

void SharedTextBlock::clear() {
    m_units.clear();
    m_sealed = QString();
}

} // namespace tovalit
