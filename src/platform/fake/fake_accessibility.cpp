/*
 * Answers accessibility reads from an in-memory tree. Plain attributes come from a table filled by
 * the builders, the parent and children from the links `appendChild` makes, focus from a search
 * over the elements below, and text ranges, bounds and hit tests from the element's `ax::value`
 * and the rectangle of its first character. Builders return the element, so calls chain. Each
 * `attributeValue` and `parameterizedAttributeValue` call adds one to `readCount`, but the read
 * hook runs only for plain attributes. The client hands out the application set for a process, or
 * else a fresh element that answers nothing.
 */
#include "platform/fake/fake_accessibility.h"

namespace tovalit {

// The constructor is private, so `std::make_shared` cannot reach it. An element must be owned by a
// `shared_ptr` for `weak_from_this` in `appendChild` and `shared_from_this` in the focus search to
// work.
std::shared_ptr<FakeAccessibilityElement> FakeAccessibilityElement::create(QString identity) {
    return std::shared_ptr<FakeAccessibilityElement>(
        new FakeAccessibilityElement(std::move(identity)));
}

FakeAccessibilityElement::FakeAccessibilityElement(QString identity)
    : m_identity(std::move(identity)) {}

FakeAccessibilityElement &FakeAccessibilityElement::set(const QString &attribute,
                                                        AccessibilityValue value) {
    // A set attribute replaces any earlier value of the same name. It is looked up before the
    // tree's own answers, so setting `ax::parent` or `ax::children` hides the real ones.
    m_attributes.insert(attribute, std::move(value));
    return *this;
}

FakeAccessibilityElement &FakeAccessibilityElement::remove(const QString &attribute) {
    m_attributes.remove(attribute);
    return *this;
}

FakeAccessibilityElement &FakeAccessibilityElement::setProcessIdentifier(qint32 processIdentifier) {
    m_processIdentifier = processIdentifier;
    return *this;
}

FakeAccessibilityElement &FakeAccessibilityElement::setFocused(bool focused) {
    m_states.focused = focused;
    return *this;
}

FakeAccessibilityElement &FakeAccessibilityElement::setStates(FocusStates states) {
    m_states = states;
    return *this;
}

FakeAccessibilityElement &FakeAccessibilityElement::answer(const QString &attribute,
                                                           ParameterizedAnswer answer) {
    // Looked up before the built-in answers, so it overrides `ax::stringForRange` or
    // `ax::embeddedObjectsForRange` as well.
    m_answers.insert(attribute, std::move(answer));
    return *this;
}

FakeAccessibilityElement &FakeAccessibilityElement::setTextGeometry(QRectF firstCharacter) {
    m_firstCharacter = firstCharacter;
    return *this;
}

FakeAccessibilityElement &
FakeAccessibilityElement::onRead(std::function<void(const QString &attribute)> hook) {
    m_onRead = std::move(hook);
    return *this;
}

void FakeAccessibilityElement::appendChild(const std::shared_ptr<FakeAccessibilityElement> &child) {
    // The child holds its parent weakly, so parent and child keep no cycle alive. Appending one
    // child twice lists it twice.
    child->m_parent = weak_from_this();
    m_children.append(child);
}

std::optional<AccessibilityValue>
FakeAccessibilityElement::attributeValue(const QString &attribute) {
    // Counted before the hook and the lookup, so reads of attributes the element lacks count too.
    ++m_reads;
    if (m_onRead)
        m_onRead(attribute);
    if (auto found = m_attributes.constFind(attribute); found != m_attributes.constEnd())
        return *found;
    if (attribute == ax::parent) {
        if (auto parent = m_parent.lock())
            return AccessibilityValue(AccessibilityElementRef(parent));
        return std::nullopt;
    }
    if (attribute == ax::focusedUIElement)
        return focusedDescendant();
    // Only a focused element answers; an unfocused one gives nothing rather than "false".
    if (attribute == ax::focused && m_states.focused)
        return AccessibilityValue(QStringLiteral("true"));
    // No children gives nothing, as `attributeNames` then leaves `ax::children` out.
    if (attribute == ax::children && !m_children.isEmpty()) {
        QList<AccessibilityElementRef> children(m_children.cbegin(), m_children.cend());
        return AccessibilityValue(children);
    }
    return std::nullopt;
}

std::optional<AccessibilityValue> FakeAccessibilityElement::focusedDescendant() {
    using Element = std::shared_ptr<FakeAccessibilityElement>;
    // As many as the bus looks at.
    constexpr int budget = 400;
    // Searches from this element down, at most `budget` elements. Each element's states are the
    // ones set on it, adjusted below.
    const auto focused = FocusSearch::focusedElement(
        shared_from_this(), [](const Element &element) { return element->m_identity; },
        [](const Element &element) {
            FocusStates states = element->m_states;
            // Only an element that is both editable and manages its descendants reports its real
            // child count; others keep the count set through `setStates`.
            if (states.managesDescendants && states.editable)
                states.childCount = element->m_children.size();
            const auto role = element->m_attributes.constFind(ax::role);
            // A role set as text gives `below` through `FocusStates::belowRole`; a missing or
            // non-text role leaves `below` as set.
            if (const QString *name = role == element->m_attributes.constEnd()
                                          ? nullptr
                                          : std::get_if<QString>(&*role))
                states.below = FocusStates::belowRole(*name, states.editable);
            return std::optional(states);
        },
        [](const Element &element) { return element->m_children; }, budget);
    // When no focused element is found, the answer is nothing, not this element.
    if (!focused)
        return std::nullopt;
    return AccessibilityValue(AccessibilityElementRef(*focused));
}

std::optional<AccessibilityValue>
FakeAccessibilityElement::parameterizedAttributeValue(const QString &attribute,
                                                      const AccessibilityValue &parameter) {
    // The read hook does not run for parameterised reads.
    ++m_reads;
    // A custom answer wins, and when it returns nothing the answer is nothing.
    if (auto found = m_answers.constFind(attribute); found != m_answers.constEnd())
        return (*found)(parameter);
    const auto *range = std::get_if<AccessibilityRange>(&parameter);
    if (attribute == ax::embeddedObjectsForRange) {
        const auto objects = m_attributes.constFind(ax::embeddedObjects);
        const auto *list = objects == m_attributes.constEnd()
                               ? nullptr
                               : std::get_if<QList<AccessibilityElementRef>>(&*objects);
        // The range must lie within the list. With five objects, {3, 2} gives the last two, {3, 3}
        // gives nothing, and {5, 0} gives an empty list.
        if (!range || !list || range->location < 0 || range->length < 0 ||
            range->location + range->length > list->size())
            return std::nullopt;
        return AccessibilityValue(list->mid(range->location, range->length));
    }
    const auto value = m_attributes.constFind(ax::value);
    // Handled before the range checks, as its parameter is a rectangle, not a range.
    if (attribute == ax::rangeForPosition)
        return characterAt(parameter);
    if (!range || value == m_attributes.constEnd())
        return std::nullopt;
    const auto *text = std::get_if<QString>(&*value);
    // With text "hello", {2, 3} gives "llo" and {4, 2} gives nothing.
    if (!text || range->location < 0 || range->length < 0 ||
        range->location + range->length > text->size())
        return std::nullopt;
    if (attribute == ax::stringForRange)
        return AccessibilityValue(text->mid(range->location, range->length));
    if (attribute == ax::boundsForRange && m_firstCharacter) {
        // Every range lies on one line. With a first character at x 10 and 7 wide, {3, 2} gives x
        // 31 and width 14, at the first character's y and height. Without geometry there are no
        // bounds.
        const QRectF first = *m_firstCharacter;
        return AccessibilityValue(QRectF(first.x() + range->location * first.width(), first.y(),
                                         range->length * first.width(), first.height()));
    }
    return std::nullopt;
}

std::optional<AccessibilityValue>
FakeAccessibilityElement::characterAt(const AccessibilityValue &parameter) const {
    const auto *point = std::get_if<QRectF>(&parameter);
    const auto value = m_attributes.constFind(ax::value);
    const QString *text =
        value == m_attributes.constEnd() ? nullptr : std::get_if<QString>(&*value);
    // A zero or negative width would make the division below meaningless, so it answers nothing.
    if (!point || !text || !m_firstCharacter || m_firstCharacter->width() <= 0)
        return std::nullopt;
    const QRectF first = *m_firstCharacter;
    const qreal x = point->x() - first.x();
    // The point's top-left must lie right of the text's origin and within the first character's
    // height.
    if (x < 0 || point->y() < first.top() || point->y() > first.bottom())
        return std::nullopt;
    // Truncates toward the character under the point. With the origin at x 10 and 7 wide, x 24
    // gives 14 / 7 = 2.
    const qint64 location = qint64(x / first.width());
    // A point past the last character answers nothing, not the last character.
    if (location >= text->size())
        return std::nullopt;
    return AccessibilityValue(AccessibilityRange{location, 1});
}

bool FakeAccessibilityElement::setAttributeValue(const QString &attribute,
                                                 const AccessibilityValue &value) {
    // Stores the value the way `set` does, so later reads of the attribute answer it.
    m_attributes.insert(attribute, value);
    return true;
}

bool FakeAccessibilityElement::isAttributeSettable(const QString &attribute) {
    // Every attribute is settable until `setSettable` marks it otherwise.
    return !m_unsettable.contains(attribute);
}

FakeAccessibilityElement &FakeAccessibilityElement::setSettable(const QString &attribute,
                                                                bool settable) {
    if (settable)
        m_unsettable.remove(attribute);
    else
        m_unsettable.insert(attribute);
    return *this;
}

QStringList FakeAccessibilityElement::attributeNames() {
    QStringList names = m_attributes.keys();
    // Parent and children are listed only while they exist; the focus attributes are answered
    // without being listed.
    if (!m_parent.expired())
        names << ax::parent;
    if (!m_children.isEmpty())
        names << ax::children;
    return names;
}

FakeAccessibilityClient::FakeAccessibilityClient()
    : m_systemWide(FakeAccessibilityElement::create(QStringLiteral("system-wide"))) {}

AccessibilityElementRef FakeAccessibilityClient::applicationElement(qint32 processIdentifier) {
    // `value` gives a null pointer for an unknown process.
    if (auto found = m_applications.value(processIdentifier))
        return found;
    // Made fresh on each call and never stored, so `hasApplication` stays false and separate calls
    // give different objects.
    return FakeAccessibilityElement::create(QStringLiteral("no-app-%1").arg(processIdentifier));
}

bool FakeAccessibilityClient::hasApplication(qint32 processIdentifier) {
    return m_applications.contains(processIdentifier);
}

void FakeAccessibilityClient::setApplication(qint32 processIdentifier,
                                             std::shared_ptr<FakeAccessibilityElement> app) {
    m_applications.insert(processIdentifier, std::move(app));
}

} // namespace tovalit
