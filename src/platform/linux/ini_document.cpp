/*
 * Reads and writes INI text in the QSettings dialect while keeping the file's own bytes wherever
 * it can. parse splits text into sections whose entries keep the raw key text and raw value text
 * as found, plus the full unescaped key ("group/name"). value() decodes a value only when asked,
 * set() swaps in new value text or adds an entry, and toBytes joins the sections back. readLine
 * finds logical lines; unescapedKey and ValueReader decode, while escapedKey and appendEscaped
 * encode. Lines parse cannot keep (no '=', NUL bytes) are dropped and flagged through
 * m_leavesTextOut. endsInWholeSetting uses the same line reader to tell whether text stops after a
 * complete setting.
 */
#include "platform/linux/ini_document.h"

#include "support/textkit.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace tovalit {

// The rules below follow QSettings' own reader and writer (qsettings.cpp)
// step by step, so that both read every file the same way.

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The bytes at which readLine's fast scan stops; every other byte, including each byte of a UTF-8
// sequence, is passed over.
bool isSpecial(char c) {
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

// Takes char32_t so appendEscaped can test UTF-16 code units directly; any non-ASCII value gives
// -1.
int hexValue(char32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

int octValue(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

bool isAsciiLetterOrNumber(char16_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One logical line from `pos`: quoted text and backslash-escaped line
// breaks continue it, a ';' outside quotes ends it (a line starting with
// one is a comment). False when no line is left.
bool readLine(const QByteArray &data, qsizetype &pos, qsizetype &lineStart, qsizetype &lineLen,
              qsizetype &equalsPos) {
    const qsizetype size = data.size();
    bool inQuotes = false;
    equalsPos = -1;
    lineStart = pos;
    // Blanks and blank lines before a line are skipped, since isSpace includes line breaks.
    while (lineStart < size && isSpace(data.at(lineStart)))
        ++lineStart;

    qsizetype i = lineStart;
    while (i < size) {
        char ch = data.at(i);
        while (!isSpecial(ch)) {
            if (++i == size)
                goto done;
            ch = data.at(i);
        }
        ++i;
        // Only the first '=' outside quotes splits key from value: "a=b=c" gives key "a" and value
        // "b=c".
        if (ch == '=') {
            if (!inQuotes && equalsPos == -1)
                equalsPos = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == lineStart + 1) {
                ++lineStart;
            } else if (!inQuotes) {
                // The break is left out of the line; pos stops at it and the next call's blank
                // skipping consumes it.
                --i;
                goto done;
            }
        } else if (ch == '\\') {
            // A backslash takes the next byte whatever it is, so an escaped quote, ';', '=' or
            // line break does not act, and an escaped CR LF counts as one break, continuing the
            // line.
            if (i < size) {
                const char escaped = data.at(i++);
                if (i < size) {
                    const char next = data.at(i);
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            // Inside quotes ';', '=' and line breaks belong to the line, so an unclosed quote runs
            // the line to the end of the data.
            inQuotes = !inQuotes;
        } else { // ';'
            // A ';' at the start makes the rest of the physical line a comment: it and the blanks
            // after it are skipped, and scanning goes on with the next line as a fresh start, so
            // "; note\nkey=1" yields "key=1".
            if (i == lineStart + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isSpace(data.at(i)))
                    ++i;
                lineStart = i;
            } else if (!inQuotes) {
                // A ';' later in the line ends it there; "a=1 ;c" yields "a=1 ", and the next call
                // sees the ';' at its start and skips it as a comment.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    lineLen = i - lineStart;
    // False when only blanks or comments were left.
    return lineLen > 0;
}

// Reverses escapedKey: a backslash becomes '/', "%XX" two hex digits and "%UXXXX" four give one
// character. "a%20b\c" decodes to "a b/c". A malformed '%' is kept as itself, and the characters
// after it are read again as plain text.
QString unescapedKey(const QByteArray &text) {
    const QString decoded = QString::fromUtf8(text);
    const qsizetype size = decoded.size();
    QString result;
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const char16_t ch = decoded.at(i).unicode();
        if (ch == '\\') {
            result += u'/';
            ++i;
            continue;
        }
        if (ch != '%' || i == size - 1) {
            result += QChar(ch);
            ++i;
            continue;
        }
        int digits = 2;
        qsizetype first = i + 1;
        // Only an uppercase 'U' selects the four-digit form.
        if (decoded.at(i + 1) == u'U') {
            ++first;
            digits = 4;
        }
        if (first + digits > size) {
            result += u'%';
            ++i;
            continue;
        }
        bool ok = false;
        const ushort code = QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            result += u'%';
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return textkit::withPairedSurrogates(std::move(result));
}

// Never chops below `limit`, the end of the last text an escape or quote wrote: "a\t " with limit
// 1 becomes "a".
void chopTrailingSpaces(QString &text, qsizetype limit) {
    qsizetype n = text.size();
    while (n > limit && (text.at(n - 1) == u' ' || text.at(n - 1) == u'\t'))
        --n;
    text.truncate(n);
}

// A value's text: one string, or a list when it holds an unquoted comma.
// Blanks that end an unquoted part are dropped, as QSettings drops them,
// but never those an escape or a quote wrote.
class ValueReader {
public:
    explicit ValueReader(QByteArrayView text)
        : m_text(text) {}

    // Dispatches on each byte until the text ends or ends inside an escape.
    QVariant read() {
        skipSpaces();
        while (m_pos < m_text.size() && !m_endedInEscape) {
            const char ch = m_text.at(m_pos);
            if (ch == '\\')
                readEscape();
            else if (ch == '"')
                readQuote();
            else if (ch == ',' && !m_inQuotes)
                endListItem();
            else
                readPlainRun();
        }
        return result();
    }
    // After read(): the text stopped inside a quote or an escape, where
    // its writer had more to write.
    bool cutShort() const { return m_inQuotes || m_endedInEscape; }

private:
    void skipSpaces() {
        while (m_pos < m_text.size() && (m_text.at(m_pos) == ' ' || m_text.at(m_pos) == '\t'))
            ++m_pos;
    }

    // Text written by an escape is the user's own: it is never chopped.
    void append(QChar c) {
        // Moving the limit past each escaped character keeps it: `a\x20` decodes to "a " with its
        // space.
        m_current += c;
        m_chopLimit = m_current.size();
    }

    void readEscape() {
        ++m_pos;
        if (m_pos >= m_text.size()) {
            m_endedInEscape = true;
            return;
        }
        const char code = m_text.at(m_pos++);
        if (const std::optional<char> named = namedEscape(code)) {
            append(QLatin1Char(*named));
        } else if (code == 'x') {
            readHexEscape();
        } else if (octValue(code) != -1) {
            readOctalEscape(code);
        } else {
            // An unknown escape such as "\q" writes nothing; an escaped line break joins the next
            // line on; blanks before either are protected from chopping.
            if (code == '\n' || code == '\r')
                skipPairedLineBreak(code);
            m_chopLimit = m_current.size();
        }
    }

    static std::optional<char> namedEscape(char code) {
        static constexpr char escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                              {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                              {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
        for (const auto &escape : escapes) {
            if (code == escape[0])
                return escape[1];
        }
        return std::nullopt;
    }

    // "\x" with no hex digit after it writes nothing.
    void readHexEscape() {
        if (m_pos >= m_text.size()) {
            m_endedInEscape = true;
            return;
        }
        // "\xg" writes nothing and leaves the 'g' to be read as plain text.
        if (hexValue(uchar(m_text.at(m_pos))) < 0) {
            m_chopLimit = m_current.size();
            return;
        }
        char32_t value = 0;
        // Reads hex digits greedily, so "\x41" gives 'A' but "\x412" reads as one escape;
        // appendEscaped escapes a digit that follows an escape to keep them apart.
        while (m_pos < m_text.size() && hexValue(uchar(m_text.at(m_pos))) >= 0)
            value = (value << 4) + char32_t(hexValue(uchar(m_text.at(m_pos++))));
        append(QChar(char16_t(value)));
    }

    // Greedy too: "\101" gives 'A', and "\0" gives NUL.
    void readOctalEscape(char first) {
        char32_t value = char32_t(octValue(first));
        while (m_pos < m_text.size() && octValue(m_text.at(m_pos)) != -1)
            value = (value << 3) + char32_t(octValue(m_text.at(m_pos++)));
        append(QChar(char16_t(value)));
    }

    // An escaped line break written as CR LF or LF CR is one break.
    void skipPairedLineBreak(char code) {
        if (m_pos < m_text.size()) {
            const char next = m_text.at(m_pos);
            // Only a break of the other kind pairs: "\r\n" is one break, "\n\n" two.
            if ((next == '\n' || next == '\r') && next != code)
                ++m_pos;
        }
    }

    // Quote marks are not kept; m_quoted stays set for the whole item, so none of its trailing
    // blanks are chopped, and blanks after a closing quote are skipped.
    void readQuote() {
        ++m_pos;
        m_quoted = true;
        m_inQuotes = !m_inQuotes;
        if (!m_inQuotes) {
            skipSpaces();
            m_chopLimit = m_current.size();
        }
    }

    // "a , b" gives ["a", "b"]: the unquoted item loses its trailing blank, and skipSpaces drops
    // the blank after the comma.
    void endListItem() {
        if (!m_quoted)
            chopTrailingSpaces(m_current, m_chopLimit);
        // Any comma outside quotes makes the value a list, so "a," gives ["a", ""].
        m_isList = true;
        m_list.append(textkit::withPairedSurrogates(m_current));
        m_current.clear();
        m_quoted = false;
        ++m_pos;
        skipSpaces();
        m_chopLimit = 0;
    }

    void readPlainRun() {
        // Starts at m_pos whatever byte is there, so a comma inside quotes, which read() passes
        // here, goes into the text.
        qsizetype end = m_pos + 1;
        while (end < m_text.size() && m_text.at(end) != '\\' && m_text.at(end) != '"' &&
               m_text.at(end) != ',')
            ++end;
        m_current += m_fromUtf8(m_text.sliced(m_pos, end - m_pos));
        m_pos = end;
    }

    // A value ending inside an escape keeps its trailing blanks.
    QVariant result() {
        if (!m_quoted && !m_endedInEscape)
            chopTrailingSpaces(m_current, m_chopLimit);
        if (m_isList) {
            m_list.append(textkit::withPairedSurrogates(m_current));
            return m_list;
        }
        return textkit::withPairedSurrogates(m_current);
    }

    QByteArrayView m_text;
    qsizetype m_pos = 0;
    QString m_current;
    qsizetype m_chopLimit = 0;
    QStringList m_list;
    bool m_isList = false;
    bool m_inQuotes = false;
    bool m_quoted = false;
    bool m_endedInEscape = false;
    // One decoder for the whole value, carrying state between runs.
    QStringDecoder m_fromUtf8{QStringDecoder::Utf8};
};

QVariant unescapedValue(QByteArrayView text) {
    return ValueReader(text).read();
}

// "@ByteArray(...)" and the other typed forms; kinds kept only as text
// read as an invalid QVariant.
QVariant typedValue(const QString &text) {
    // "@ByteArray(abc)" gives a QByteArray of one byte per character (Latin-1, the inverse of
    // escapedData); "@@x" gives "@x", undoing escapedString's doubling; "@Variant(...)" and the
    // like give an invalid QVariant, which string() and data() in the store reject. Text starting
    // with '@' but not ending in ')' stays a string as written.
    if (text.startsWith(u'@')) {
        if (text.endsWith(u')')) {
            // 11 and 8 are the lengths of "@ByteArray(" and "@String(".
            if (text.startsWith(QLatin1StringView("@ByteArray(")))
                return QStringView(text).sliced(11).chopped(1).toLatin1();
            if (text.startsWith(QLatin1StringView("@String(")))
                return QStringView(text).sliced(8).chopped(1).toString();
            for (const char *prefix : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
                if (text.startsWith(QLatin1StringView(prefix)))
                    return QVariant();
            }
            if (text == u"@Invalid()")
                return QVariant();
        }
        if (text.startsWith(QLatin1StringView("@@")))
            return text.sliced(1);
    }
    return text;
}

// Encodes one value into `result`, appending. Byte-array and similar typed forms skip UTF-8, so
// characters from 0x7F up are written as "\x" escapes and the value stays ASCII: byte 0xE9 becomes
// "\xe9".
void appendEscaped(const QString &text, QByteArray &result) {
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const bool useCodec = !(text.startsWith(QLatin1StringView("@ByteArray(")) ||
                            text.startsWith(QLatin1StringView("@Variant(")) ||
                            text.startsWith(QLatin1StringView("@DateTime(")));
    const qsizetype start = result.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    for (const QChar qch : text) {
        const uint ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        // After "\0" or a "\x" escape, a following hex digit would be read as part of that escape,
        // so it is itself escaped, and the flag stays set: NUL then "12" becomes "\0\x31\x32".
        if (escapeNextIfDigit && hexValue(ch) >= 0) {
            result += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case '\0':
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            result += "\\a";
            break;
        case '\b':
            result += "\\b";
            break;
        case '\f':
            result += "\\f";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\v':
            result += "\\v";
            break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            // Control characters without a named escape use hex: 0x01 becomes "\x1".
            if (ch <= 0x1F || (ch >= 0x7F && !useCodec)) {
                result += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfDigit = true;
            } else if (useCodec) {
                result += QByteArray(toUtf8(QStringView(&qch, 1)));
            } else {
                result += char(ch);
            }
        }
    }
    // The check looks at the encoded bytes from `start`: a comma would split the value into a
    // list, and an edge space would be skipped or chopped by the reader, so " a" is written as "\"
    // a\"".
    if (needsQuotes || (start < result.size() &&
                        (result.at(start) == ' ' || result.at(result.size() - 1) == ' '))) {
        result.insert(start, '"');
        result += '"';
    }
}

} // namespace

IniDocument IniDocument::parse(const QByteArray &text) {
    IniDocument document;
    // An unnamed first section holds keys that come before any header; a leading UTF-8 byte order
    // mark is skipped.
    document.m_sections.append(Section{});
    qsizetype pos = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    while (readLine(text, pos, lineStart, lineLen, equalsPos)) {
        // A quote left open (a writer stopped mid-value) runs the line to
        // the end of the file, over the line breaks that end the file: they
        // end the line, not the value, or every save would add one more.
        while (text.at(lineStart + lineLen - 1) == '\n' || text.at(lineStart + lineLen - 1) == '\r')
            --lineLen;
        // Text of another encoding (UTF-16 or UTF-32: a NUL beside every
        // character) means nothing in this format, whatever its bytes seem
        // to say, and written back it would leave the file a mixture of two.
        const qsizetype nul = text.indexOf('\0', lineStart);
        if (nul != -1 && nul < lineStart + lineLen) {
            document.m_leavesTextOut = true;
            continue;
        }
        if (text.at(lineStart) == '[') {
            const qsizetype close = text.indexOf(']', lineStart);
            // The name runs to the first ']' within the line, or to the line's end when there is
            // none; text after the ']' is dropped.
            QByteArray name = close == -1 || close >= lineStart + lineLen
                                  ? text.mid(lineStart + 1, lineLen - 1)
                                  : text.mid(lineStart + 1, close - lineStart - 1);
            name = name.trimmed();
            Section section;
            // The header is rebuilt from the trimmed name, so "[ x ] y" is written back as "[x]".
            section.header = '[' + name + ']';
            // "[General]" in any case is the root group; "[%General]" names a real group called
            // "General"; any other name is percent-decoded, "[a%20b]" giving group "a b".
            if (name.compare("general", Qt::CaseInsensitive) == 0)
                section.group.clear();
            else if (name.compare("%general", Qt::CaseInsensitive) == 0)
                section.group = QString::fromLatin1(name.sliced(1));
            else
                section.group = unescapedKey(name);
            document.m_sections.append(section);
            continue;
        }
        // A line with no '=' cannot be kept, and the flag tells the store a save would lose it.
        if (equalsPos == -1) {
            document.m_leavesTextOut = true;
            continue;
        }
        // Blanks before '=' leave the key text; blanks after it stay in the value text for
        // ValueReader to skip.
        qsizetype keyEnd = equalsPos;
        while (keyEnd > lineStart && (text.at(keyEnd - 1) == ' ' || text.at(keyEnd - 1) == '\t'))
            --keyEnd;
        Section &section = document.m_sections.last();
        Entry entry;
        entry.keyText = text.mid(lineStart, keyEnd - lineStart);
        entry.valueText = text.mid(equalsPos + 1, lineStart + lineLen - equalsPos - 1);
        const QString name = unescapedKey(entry.keyText);
        entry.key = section.group.isEmpty() ? name : section.group + u'/' + name;
        section.entries.append(entry);
    }
    return document;
}

bool IniDocument::endsInWholeSetting(const QByteArray &text) {
    qsizetype pos = text.startsWith("\xef\xbb\xbf") ? 3 : 0;
    qsizetype lineStart = 0;
    qsizetype lineLen = 0;
    qsizetype equalsPos = -1;
    qsizetype lastStart = -1;
    qsizetype lastLen = 0;
    qsizetype lastEquals = -1;
    while (readLine(text, pos, lineStart, lineLen, equalsPos)) {
        lastStart = lineStart;
        lastLen = lineLen;
        lastEquals = equalsPos;
    }
    // A comment, a group or a bare key at the end is no setting; nor is a
    // line the text goes on after (a comment cut short).
    if (lastStart == -1 || lastStart + lastLen != text.size() || lastEquals == -1 ||
        text.at(lastStart) == '[')
        return false;
    const QByteArrayView valueText =
        QByteArrayView(text).sliced(lastEquals + 1, lastStart + lastLen - lastEquals - 1);
    if (valueText.contains('\0'))
        return false;
    ValueReader reader(valueText);
    const QVariant value = reader.read();
    if (reader.cutShort())
        return false;
    // "@ByteArray(" and the other typed forms end with their parenthesis.
    if (value.typeId() == QMetaType::QStringList)
        return true;
    // "@@x" passes, "@ByteArray(ab)" passes, "@ByteArray(ab" and "@x" do not.
    const QString string = value.toString();
    return !string.startsWith(u'@') || string.startsWith(QLatin1StringView("@@")) ||
           string.endsWith(u')');
}

// Writes each non-empty section with its header, a headerless root section as "[General]", and
// sections separated by a blank line. Each entry is written from its original key and value text,
// so untouched settings come back byte for byte, while comments and blank lines do not.
QByteArray IniDocument::toBytes() const {
    QByteArray text;
    for (const Section &section : m_sections) {
        if (section.entries.isEmpty())
            continue;
        if (!text.isEmpty())
            text += '\n';
        text += section.group.isEmpty() && section.header.isEmpty() ? QByteArray("[General]")
                                                                    : section.header;
        text += '\n';
        for (const Entry &entry : section.entries)
            text += entry.keyText + '=' + entry.valueText + '\n';
    }
    return text;
}

const IniDocument::Entry *IniDocument::find(const QString &key) const {
    // The last one counts, as in QSettings.
    for (auto section = m_sections.crbegin(); section != m_sections.crend(); ++section) {
        for (auto entry = section->entries.crbegin(); entry != section->entries.crend(); ++entry) {
            if (entry->key == key)
                return &*entry;
        }
    }
    return nullptr;
}

std::optional<QVariant> IniDocument::value(const QString &key) const {
    const Entry *entry = find(key);
    if (!entry)
        return std::nullopt;
    // Decoding happens only here, so entries never asked for are never decoded.
    const QVariant text = unescapedValue(entry->valueText);
    if (text.typeId() == QMetaType::QStringList)
        return text;
    return typedValue(text.toString());
}

bool IniDocument::contains(const QString &key) const {
    return find(key) != nullptr;
}

QSet<QString> IniDocument::keys() const {
    QSet<QString> keys;
    for (const Section &section : m_sections) {
        for (const Entry &entry : section.entries)
            keys.insert(entry.key);
    }
    return keys;
}

void IniDocument::setString(const QString &key, const QString &value) {
    set(key, escapedString(value));
}

void IniDocument::setData(const QString &key, const QByteArray &value) {
    set(key, escapedData(value));
}

void IniDocument::remove(const QString &key) {
    // Removes every occurrence in every section, so no older duplicate can surface through find
    // afterwards.
    for (Section &section : m_sections)
        section.entries.removeIf([&key](const Entry &entry) { return entry.key == key; });
}

void IniDocument::set(const QString &key, const QByteArray &valueText) {
    // A key the text holds keeps its place, so that writing the value it
    // has leaves the file as it was, byte for byte.
    for (Section &section : m_sections) {
        const auto found = std::find_if(section.entries.begin(), section.entries.end(),
                                        [&key](const Entry &entry) { return entry.key == key; });
        if (found == section.entries.end())
            continue;
        // The copy keeps the original key text, so only the value text changes.
        Entry entry = *found;
        entry.valueText = valueText;
        // The first of the key's lines is the first in the text: the
        // removal of them all leaves the lines before it in place.
        const qsizetype at = found - section.entries.begin();
        // Dropping every copy, then inserting at the first one's index, leaves one entry, so find
        // and the written file agree on its value.
        remove(key);
        section.entries.insert(at, std::move(entry));
        return;
    }
    // A new key splits at its first slash: "a/b/c" goes to group "a" under name "b/c", which
    // escapedKey writes as "b\c".
    const qsizetype slash = key.indexOf(u'/');
    const QString group = slash == -1 ? QString() : key.first(slash);
    const QString name = slash == -1 ? key : key.sliced(slash + 1);
    Section *target = nullptr;
    // The last section of the group receives the key, where a group appears in several sections.
    for (Section &section : m_sections) {
        if (section.group == group)
            target = &section;
    }
    if (!target) {
        Section section;
        section.group = group;
        section.header = group.isEmpty() ? QByteArray() : '[' + escapedKey(group) + ']';
        // A new root section goes before every group, so its keys are written first.
        if (group.isEmpty())
            m_sections.prepend(section);
        else
            m_sections.append(section);
        target = group.isEmpty() ? &m_sections.first() : &m_sections.last();
    }
    target->entries.append(Entry{key, escapedKey(name), valueText});
}

// Letters, digits, '_', '-' and '.' stay as they are; '/' becomes a backslash; other characters up
// to 0xFF become "%XX", higher ones "%UXXXX" in uppercase hex. "a b" gives "a%20b", and U+20AC
// gives "%U20AC".
QByteArray IniDocument::escapedKey(const QString &key) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    QByteArray result;
    result.reserve(key.size() * 3 / 2);
    for (const QChar qch : key) {
        uint ch = qch.unicode();
        if (ch == '/') {
            result += '\\';
        } else if (isAsciiLetterOrNumber(char16_t(ch)) || ch == '_' || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += hexDigits[ch / 16];
            result += hexDigits[ch % 16];
        } else {
            result += "%U";
            char digits[4];
            for (int j = 3; j >= 0; --j, ch >>= 4)
                digits[j] = hexDigits[ch % 16];
            result += QByteArrayView(digits, 4);
        }
    }
    return result;
}

QByteArray IniDocument::escapedString(const QString &value) {
    QString text = value;
    // A NUL is wrapped in "@String(...)", and a leading '@' is doubled so that typedValue does not
    // take "@x" for a typed form.
    if (text.contains(QChar::Null))
        text = QStringLiteral("@String(") + text + u')';
    else if (text.startsWith(u'@'))
        text.prepend(u'@');
    QByteArray result;
    appendEscaped(text, result);
    return result;
}

QByteArray IniDocument::escapedData(const QByteArray &value) {
    QByteArray result;
    // Latin-1 turns each byte into one character for appendEscaped to write: bytes 0x00 0x41
    // become "@ByteArray(\0\x41)".
    appendEscaped(QStringLiteral("@ByteArray(") + QString::fromLatin1(value) + u')', result);
    return result;
}

} // namespace tovalit
