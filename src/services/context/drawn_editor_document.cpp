#include "services/context/drawn_editor_document.h"

#include <QSet>

#include <algorithm>

namespace tovalit {

namespace {

constexpr QChar objectReplacement(0xFFFC);
constexpr QChar zeroWidthSpace(0x200B);

// The cursor an editor draws: a no-break space in an element a pixel or
// two wide, a line tall.
bool isCursorText(const QString &text) {
    return text.size() == 1 && (text[0] == QChar(0x00A0) || text[0] == u' ');
}

bool isCursorFrame(const QRectF &frame) {
    return frame.width() <= 3 && frame.height() >= 6;
}

AccessibilityElementRef parentOf(AccessibilityElement &element) {
    return accessibilityValueAs<AccessibilityElementRef>(element.attributeValue(ax::parent))
        .value_or(nullptr);
}

QList<AccessibilityElementRef> childrenOf(AccessibilityElement &element) {
    QList<AccessibilityElementRef> children;
    for (const AccessibilityElementRef &child :
         accessibilityValueAs<QList<AccessibilityElementRef>>(element.attributeValue(ax::children))
             .value_or(QList<AccessibilityElementRef>())) {
        if (child)
            children.append(child);
    }
    return children;
}

// Reads elements until the budget is spent; a read cut short gives nothing
// rather than part of a text.
class Reader {
public:
    using Stretch = DrawnEditorDocument::Stretch;

    Reader(QString box, DrawnEditorDocument::Lines lines)
        : m_box(std::move(box))
        , m_lines(lines) {}

    // Starts a new text; the budget goes on.
    void restart() {
        text.clear();
        stretches.clear();
        lineEnds.clear();
        cursors.clear();
        unsureCursor = false;
    }

    // Appends what the element draws; false when the read was cut short.
    bool read(const AccessibilityElementRef &element, int depth) {
        if (--m_budget < 0 || depth > maxDepth)
            return false;
        if (element->identity() == m_box)
            return true;
        // The hint an empty editor draws among its lines is not the
        // user's text, wherever the caret is drawn.
        if (isHint(*element))
            return true;
        const std::optional<QString> own =
            accessibilityValueAs<QString>(element->attributeValue(ax::value));
        if (own && (own->isEmpty() || isCursorText(*own))) {
            const Cursor cursor = cursorIn(*element, *own);
            if (cursor.unsure)
                unsureCursor = true;
            if (cursor.frame)
                cursors.append(*cursor.frame);
            if (cursor.unsure || cursor.frame)
                return true;
        }
        // Each drawn line is a block of its own (CodeMirror 5's lines), or
        // ends in a line break.
        const bool block = m_lines == DrawnEditorDocument::Lines::kept && isBlock(*element);
        if (block)
            endLine();
        if (!readContent(element, own, depth))
            return false;
        if (block)
            endLine();
        return true;
    }

    QString text;
    QList<Stretch> stretches;
    // Where in text each drawn line ended, in order, when lines are kept.
    QList<qsizetype> lineEnds;
    QList<QRectF> cursors;
    // A lone space was met whose place the browser did not tell yet: it
    // may be the cursor, and it is no text.
    bool unsureCursor = false;

private:
    bool readContent(const AccessibilityElementRef &element, const std::optional<QString> &own,
                     int depth) {
        // An element without text of its own (a bare container, or one a
        // browser reads as empty while its text lies in children of its
        // own) is what its children make.
        if (own && !own->isEmpty())
            return readOwn(element, *own, depth);
        for (const AccessibilityElementRef &child : childrenOf(*element)) {
            if (!read(child, depth + 1))
                return false;
        }
        return true;
    }

    // Marked by the page as a placeholder (CodeMirror-placeholder,
    // ace_placeholder, placeholder).
    static bool isHint(AccessibilityElement &element) {
        const auto classes = accessibilityValueAs<QString>(element.attributeValue(ax::webClasses));
        if (!classes)
            return false;
        const QStringList names = classes->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        return std::any_of(names.cbegin(), names.cend(), [](const QString &name) {
            return name.compare(QLatin1String("placeholder"), Qt::CaseInsensitive) == 0 ||
                   name.endsWith(QLatin1String("-placeholder"), Qt::CaseInsensitive) ||
                   name.endsWith(QLatin1String("_placeholder"), Qt::CaseInsensitive);
        });
    }

    static bool isBlock(AccessibilityElement &element) {
        const auto display = accessibilityValueAs<QString>(element.attributeValue(ax::display));
        return display && !display->isEmpty() && !display->startsWith(QLatin1String("inline"));
    }

    // A line ends at `at` of text; an empty line (a zero-width space's)
    // adds nothing a reader keeps.
    void endLine(qsizetype at) {
        if (m_lines == DrawnEditorDocument::Lines::kept && at > 0 &&
            (lineEnds.isEmpty() || lineEnds.last() < at))
            lineEnds.append(at);
    }
    void endLine() { endLine(text.size()); }

    // Where, in the element's own text, the lines the application lays it
    // out in start after its first: a browser runs the lines of an editor
    // that marks them as no more than presentation (CodeMirror 5's) into
    // one text without line breaks. Only asked for a reader who keeps the
    // lines, and only so many times.
    QList<qsizetype> laidOutLineStarts(AccessibilityElement &element, const QString &own) {
        QList<qsizetype> starts;
        if (m_lines != DrawnEditorDocument::Lines::kept ||
            own.count(objectReplacement) == own.size())
            return starts;
        qint64 at = 0;
        while (at < own.size() && m_lineQuestions-- > 0) {
            const auto line =
                accessibilityValueAs<AccessibilityRange>(element.parameterizedAttributeValue(
                    ax::lineRangeForIndex, AccessibilityValue(AccessibilityRange{at, 0})));
            if (!line || line->location > at || line->location + line->length <= at)
                break;
            at = line->location + line->length;
            if (at < own.size())
                starts.append(qsizetype(at));
        }
        return starts;
    }

    // A line-tall element a pixel or two wide that holds a lone space, or
    // whose one child does (a browser may take a lone space for a hint it
    // draws, and give it no text of its own). Firefox tells no place at
    // first: a lone space without one may be the cursor.
    struct Cursor {
        std::optional<QRectF> frame;
        bool unsure = false;
    };
    static Cursor cursorIn(AccessibilityElement &element, const QString &own) {
        bool lone = isCursorText(own);
        if (!lone) {
            const QList<AccessibilityElementRef> children = childrenOf(element);
            lone = children.size() == 1 &&
                   isCursorText(
                       accessibilityValueAs<QString>(children.first()->attributeValue(ax::value))
                           .value_or(QString()));
        }
        if (!lone)
            return {};
        const auto frame = accessibilityValueAs<QRectF>(element.attributeValue(ax::frame));
        if (!frame || frame->isEmpty())
            return {std::nullopt, true};
        return {isCursorFrame(*frame) ? frame : std::nullopt, false};
    }

    // The element's own text, each element it embeds read at its U+FFFC.
    bool readOwn(const AccessibilityElementRef &element, const QString &own, int depth) {
        const qsizetype objects = own.count(objectReplacement);
        const QList<AccessibilityElementRef> embedded =
            objects > 0 ? embeddedIn(*element, objects) : QList<AccessibilityElementRef>();
        const QList<qsizetype> lineStarts = laidOutLineStarts(*element, own);
        qsizetype next = 0;
        qsizetype from = -1;
        for (qsizetype at = 0; at <= own.size(); ++at) {
            if (lineStarts.contains(at))
                endLine(text.size() + (from >= 0 ? at - from : 0));
            const bool end = at == own.size();
            const QChar character = end ? QChar() : own[at];
            const bool drawnOnly = end || character == objectReplacement ||
                                   character == zeroWidthSpace || character == u'\n' ||
                                   character == u'\r';
            if (!drawnOnly) {
                if (from < 0)
                    from = at;
                continue;
            }
            if (from >= 0) {
                stretches.append({element, from, at - from, text.size(), at - from});
                text.append(QStringView(own).mid(from, at - from));
                from = -1;
            }
            // An empty line drawn with a zero-width space takes no room in
            // the text, but it is drawn where it stands.
            if (character == zeroWidthSpace)
                stretches.append({element, at, 1, text.size(), 0});
            if (character == u'\n' || character == u'\r')
                endLine();
            if (character == objectReplacement && next < embedded.size() &&
                !read(embedded[next++], depth + 1))
                return false;
        }
        return true;
    }

    // The elements standing at the element's U+FFFC, in order. A browser
    // may list the runs of text it holds inline among its children
    // (Chromium's "static" ones): those stand nowhere.
    static QList<AccessibilityElementRef> embeddedIn(AccessibilityElement &element,
                                                     qsizetype objects) {
        QList<AccessibilityElementRef> children = childrenOf(element);
        if (children.size() == objects)
            return children;
        children.removeIf([](const AccessibilityElementRef &child) {
            return accessibilityValueAs<QString>(child->attributeValue(ax::role)) ==
                   QStringLiteral("static");
        });
        return children;
    }

    static constexpr int maxDepth = 24;
    QString m_box;
    DrawnEditorDocument::Lines m_lines;
    int m_lineQuestions = 64;
    int m_budget = DrawnEditorDocument::maxElements;
};

bool touches(const QRectF &bounds, QPointF point) {
    return bounds.top() <= point.y() && point.y() <= bounds.bottom() &&
           bounds.left() - 1 <= point.x() && point.x() <= bounds.right() + 1;
}

// What one element draws at `point`: the place in the text of the edge of
// its character there nearer the point; `unclear` where the character is
// found but not where it stands.
struct Claim {
    bool unclear = false;
    std::optional<qsizetype> at;
};

// Whether the element holds at `hit` the character read there: a browser
// laying a line out anew may answer the place of a character in a text
// that has since changed.
bool holdsCharacter(AccessibilityElement &element, AccessibilityRange hit, QStringView read) {
    const auto character = accessibilityValueAs<QString>(
        element.parameterizedAttributeValue(ax::stringForRange, AccessibilityValue(hit)));
    return character && *character == read;
}

Claim claimAt(AccessibilityElement &element, const QList<DrawnEditorDocument::Stretch> &stretches,
              const QString &text, QPointF point) {
    const QString identity = element.identity();
    // At the end of a line nothing but the cursor itself may stand at it:
    // the character just before it tells.
    for (const qreal dx : {0.0, -2.0, 2.0}) {
        const auto hit =
            accessibilityValueAs<AccessibilityRange>(element.parameterizedAttributeValue(
                ax::rangeForPosition,
                AccessibilityValue(QRectF(point + QPointF(dx, 0), QSizeF()))));
        if (!hit || hit->length < 1)
            continue;
        const auto stretch =
            std::find_if(stretches.cbegin(), stretches.cend(), [&](const auto &candidate) {
                return candidate.element->identity() == identity &&
                       candidate.ownStart <= hit->location &&
                       hit->location < candidate.ownStart + candidate.ownLength;
            });
        // An element it embeds is asked on its own.
        if (stretch == stretches.cend())
            continue;
        // Firefox answers its first questions with places it has not laid
        // out yet: the character must stand where it was looked for.
        const auto bounds = accessibilityValueAs<QRectF>(
            element.parameterizedAttributeValue(ax::boundsForRange, AccessibilityValue(*hit)));
        if (!bounds || !touches(*bounds, point + QPointF(dx, 0)))
            return {true, std::nullopt};
        // A browser that has just changed the line may answer for its new
        // text, which the text read a moment ago no longer matches: the
        // character found must be the one read there.
        if (!holdsCharacter(element, *hit,
                            QStringView(text).mid(
                                stretch->start + (hit->location - stretch->ownStart), hit->length)))
            return {true, std::nullopt};
        const qint64 own =
            point.x() >= bounds->center().x() ? hit->location + hit->length : hit->location;
        return {false, stretch->start + qsizetype(std::clamp<qint64>(own - stretch->ownStart, 0,
                                                                     stretch->length))};
    }
    return {};
}

// The one place in the text that everything drawn at `point` agrees on;
// `answered` is false where nothing drawn there told its place yet.
struct Placed {
    std::optional<qsizetype> caret;
    bool answered = true;
};

Placed caretAt(const QList<DrawnEditorDocument::Stretch> &stretches, const QString &text,
               QPointF point) {
    QSet<QString> asked;
    QSet<qsizetype> claims;
    for (const auto &stretch : stretches) {
        if (asked.contains(stretch.element->identity()))
            continue;
        asked.insert(stretch.element->identity());
        const Claim claim = claimAt(*stretch.element, stretches, text, point);
        if (claim.unclear)
            return {std::nullopt, false};
        if (claim.at)
            claims.insert(*claim.at);
    }
    if (claims.isEmpty())
        return {std::nullopt, false};
    if (claims.size() > 1)
        return {};
    const qsizetype caret = *claims.cbegin();
    // Whatever else is drawn there must be the same place: a hint drawn over
    // an empty line is not where the caret stands in the text.
    for (const auto &stretch : stretches) {
        const auto bounds =
            accessibilityValueAs<QRectF>(stretch.element->parameterizedAttributeValue(
                ax::boundsForRange,
                AccessibilityValue(AccessibilityRange{stretch.ownStart, stretch.ownLength})));
        if (bounds && touches(*bounds, point) &&
            (caret < stretch.start || caret > stretch.start + stretch.length))
            return {};
    }
    return {caret};
}

} // namespace

QString DrawnEditorDocument::runTogether(QString text) {
    return text.remove(u'\n').remove(u'\r');
}

bool DrawnEditorDocument::holdsNothingButItsSelection(const QString &value,
                                                      AccessibilityRange selection) {
    return value.isEmpty() || selection == AccessibilityRange{0, value.size()};
}

bool DrawnEditorDocument::isHiddenInputBox(AccessibilityElement &box, const QString &value,
                                           AccessibilityRange selection) {
    return holdsNothingButItsSelection(value, selection) &&
           accessibilityValueAs<QString>(box.attributeValue(ax::offScreen)) ==
               QStringLiteral("true");
}

std::optional<DrawnEditorDocument> DrawnEditorDocument::around(AccessibilityElement &box,
                                                               Lines lines) {
    if (lines == Lines::runTogether)
        return read(box, QString(), lines);
    return keptLinesAround(box).document;
}

DrawnEditorDocument::KeptLines DrawnEditorDocument::keptLinesAround(AccessibilityElement &box) {
    // A page redrawing its lines while they are read (a selection drawn, a
    // line measured anew) answers some of what is asked from before and
    // some from after: line breaks land a character off. Only lines two
    // reads in a row agree on are the user's; none rather than a mix.
    std::optional<DrawnEditorDocument> last = read(box, QString(), Lines::kept);
    if (!last)
        return {};
    for (int again = 1; again < maxConsistentReads; ++again) {
        std::optional<DrawnEditorDocument> next = read(box, QString(), Lines::kept);
        if (next && last && next->sameLines(*last))
            return {std::move(next->withCursorSeenIn(*last)), false};
        last = std::move(next);
    }
    return {std::nullopt, true};
}

bool DrawnEditorDocument::sameLines(const DrawnEditorDocument &other) const {
    return m_text == other.m_text && m_lineEnds == other.m_lineEnds;
}

DrawnEditorDocument &DrawnEditorDocument::withCursorSeenIn(const DrawnEditorDocument &earlier) {
    // On a busy machine one read of the lines takes longer than the
    // cursor's blink: it was drawn for the read before, over the same
    // lines, and is off for this one. Where it stood in the one holds for
    // the other. Two cursors, or one whose place tells nothing, are what
    // this read saw, and stand.
    if (!m_cursor && m_caretMayShowLater && earlier.m_caret) {
        m_cursor = earlier.m_cursor;
        m_caret = earlier.m_caret;
        m_caretMayShowLater = false;
    }
    return *this;
}

std::optional<DrawnEditorDocument> DrawnEditorDocument::holding(AccessibilityElement &box,
                                                                const QString &text) {
    const QString sought = runTogether(text);
    if (sought.isEmpty())
        return std::nullopt;
    return read(box, sought, Lines::runTogether);
}

std::optional<DrawnEditorDocument> DrawnEditorDocument::read(AccessibilityElement &box,
                                                             const QString &sought, Lines lines) {
    Reader reader(box.identity(), lines);
    AccessibilityElementRef parent = parentOf(box);
    for (int level = 0; level < levels && parent; ++level) {
        reader.restart();
        if (!reader.read(parent, 0))
            return std::nullopt;
        // Anything drawn counts, an empty line or a lone cursor too.
        const bool found = sought.isEmpty()
                               ? !reader.stretches.isEmpty() || !reader.cursors.isEmpty()
                               : reader.text.contains(sought);
        if (found) {
            DrawnEditorDocument document;
            document.m_text = reader.text;
            document.m_lineEnds = reader.lineEnds;
            // Two cursors (two selections, or a line of mixed directions)
            // tell no one place; an unsure one may tell it later.
            document.m_caretMayShowLater = reader.unsureCursor || reader.cursors.isEmpty();
            if (reader.cursors.size() == 1 && !reader.unsureCursor) {
                document.m_cursor = reader.cursors.first();
                const Placed placed =
                    caretAt(reader.stretches, reader.text,
                            QPointF(document.m_cursor->left(), document.m_cursor->center().y()));
                document.m_caret = placed.caret;
                document.m_caretMayShowLater = !placed.answered;
            }
            return document;
        }
        parent = parentOf(*parent);
    }
    return std::nullopt;
}

QString DrawnEditorDocument::lines(qsizetype from, qsizetype to) const {
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    to = std::clamp<qsizetype>(to, from, m_text.size());
    QString lines;
    qsizetype start = from;
    // A line that ends at either edge ends outside the stretch.
    for (const qsizetype end : m_lineEnds) {
        if (end <= from || end >= to)
            continue;
        lines += QStringView(m_text).mid(start, end - start) + u'\n';
        start = end;
    }
    return lines + QStringView(m_text).mid(start, to - start);
}

std::optional<qsizetype> DrawnEditorDocument::selection(const QString &selected) const {
    const QString sought = runTogether(selected);
    if (sought.isEmpty() || m_text.count(sought) != 1)
        return std::nullopt;
    return m_text.indexOf(sought);
}

} // namespace tovalit
