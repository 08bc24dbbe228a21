#include "support/uuid_text.h"

#include <array>

namespace tovalit::uuidtext {

namespace {

// The value of a hex digit; -1 for anything else.
int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Read here rather than by QUuid::fromString: a long history's start
// reads tens of thousands of ids, and that one converts each first.
template <typename Text>
std::optional<QUuid> parseDigits(Text text) {
    if (text.size() != 36)
        return std::nullopt;
    std::array<quint8, 16> bytes{};
    std::size_t filled = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i].unicode() != u'-')
                return std::nullopt;
            continue;
        }
        const int high = hexValue(char16_t(text[i].unicode()));
        const int low = hexValue(char16_t(text[++i].unicode()));
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[filled++] = quint8(high << 4 | low);
    }
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), 16));
}

} // namespace

QString upper(const QUuid &id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString lower(const QUuid &id) {
    return id.toString(QUuid::WithoutBraces);
}

QString newUpper() {
    return upper(QUuid::createUuid());
}

QString newLower() {
    return lower(QUuid::createUuid());
}

std::optional<QUuid> parse(QStringView text) {
    return parseDigits(text);
}

std::optional<QUuid> parse(QLatin1StringView text) {
    return parseDigits(text);
}

} // namespace tovalit::uuidtext
