#include "services/text_injection/editor_document_text.h"

namespace tovalit {

namespace {

constexpr QChar objectReplacement(0xFFFC);

// Reads elements until the budget is spent; a read cut short gives nothing
// rather than part of a text.
class Reader {
public:
    explicit Reader(const QString &skipped)
        : m_skipped(skipped) {}

    std::optional<QString> text(AccessibilityElement &element, int depth) {
        if (--m_budget < 0 || depth > maxDepth)
            return std::nullopt;
        if (element.identity() == m_skipped)
            return QString();
        const std::optional<QString> own =
            accessibilityValueAs<QString>(element.attributeValue(ax::value));
        // An element without text of its own (a bare container, or one a
        // browser reads as empty while its text lies in children of its
        // own) is what its children make; one whose text embeds none is
        // read whole.
        if (own && !own->isEmpty() && !own->contains(objectReplacement))
            return *own;
        const QList<AccessibilityElementRef> children =
            accessibilityValueAs<QList<AccessibilityElementRef>>(
                element.attributeValue(ax::children))
                .value_or(QList<AccessibilityElementRef>());
        QStringList parts;
        for (const AccessibilityElementRef &child : children) {
            if (!child)
                continue;
            std::optional<QString> part = text(*child, depth + 1);
            if (!part)
                return std::nullopt;
            parts.append(*part);
        }
        if (!own || !own->contains(objectReplacement))
            return parts.join(QString());
        // The n-th child stands at the n-th replacement character.
        QString result;
        qsizetype next = 0;
        for (const QChar character : *own) {
            if (character != objectReplacement)
                result.append(character);
            else if (next < parts.size())
                result.append(parts[next++]);
        }
        return result;
    }

private:
    static constexpr int maxDepth = 24;
    QString m_skipped;
    int m_budget = EditorDocumentText::maxElements;
};

QString withoutBreaks(QString text) {
    return text.remove(u'\n').remove(u'\r');
}

} // namespace

std::optional<QString> EditorDocumentText::around(AccessibilityElement &box, const QString &text) {
    const QString sought = withoutBreaks(text);
    if (sought.isEmpty())
        return std::nullopt;
    Reader reader(box.identity());
    AccessibilityElementRef parent =
        accessibilityValueAs<AccessibilityElementRef>(box.attributeValue(ax::parent))
            .value_or(nullptr);
    for (int level = 0; level < levels && parent; ++level) {
        const std::optional<QString> document = reader.text(*parent, 0);
        if (!document)
            return std::nullopt;
        if (withoutBreaks(*document).contains(sought))
            return withoutBreaks(*document);
        parent = accessibilityValueAs<AccessibilityElementRef>(parent->attributeValue(ax::parent))
                     .value_or(nullptr);
    }
    return std::nullopt;
}

} // namespace tovalit
