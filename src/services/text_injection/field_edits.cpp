#include "services/text_injection/field_edits.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/focused_input_element_search.h"
#include "services/text_injection/paste_read_back.h"

namespace tovalit {

namespace {

constexpr int textPreviewLimit = 240;

void logDirectWrite(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.direct"), message);
}

void logUnconfirmedDirectWrite(std::optional<QString> current, QString expected) {
    TovalitDebugLogger::log(QStringLiteral("insert.direct"), [current, expected]() -> QString {
        return QStringLiteral("unconfirmed | current=") +
               TovalitDebugLogger::preview(current, textPreviewLimit) +
               QStringLiteral(" | expected=") +
               TovalitDebugLogger::preview(expected, textPreviewLimit);
    });
}

} // namespace

FieldEdits::FieldEdits(std::shared_ptr<AccessibilityClient> accessibility, Sleeper sleeper,
                       PasteReadBack &reads)
    : m_accessibility(std::move(accessibility))
    , m_sleeper(std::move(sleeper))
    , m_reads(reads) {}

QCoro::Task<bool> FieldEdits::directInsert(QString text,
                                           std::optional<FocusedInputContext> context) {
    if (!context)
        co_return false;
    using Outcome = FocusedInputFieldOperations::DirectWrite::Outcome;
    const FocusedInputFieldOperations::DirectWrite write = co_await writeValue(text, *context);
    if (write.outcome == Outcome::notEditable)
        logDirectWrite(QStringLiteral("not-editable"));
    if (write.outcome != Outcome::sent && write.outcome != Outcome::unanswered)
        co_return false;
    // The bus answers "done" for a read-only field too, and a length limit
    // may have cut the text: it counts once the field shows it. A write
    // answered with an error or too late may have landed all the same: it
    // is read back once before it counts as failed.
    if (write.outcome == Outcome::unanswered)
        logDirectWrite(QStringLiteral("unanswered"));
    const int reads = write.outcome == Outcome::sent ? directWriteReads : 1;
    const std::optional<qint32> processID = co_await m_reads.processOf(context->element);
    std::optional<QString> current;
    for (int read = 1; read <= reads; ++read) {
        if (read > 1)
            co_await m_sleeper(directWriteReadInterval, CancelToken());
        current = co_await m_reads.observedStringValue(context->element, processID);
        if (current == write.value) {
            co_await placeCaretAfter(text, *context);
            co_return true;
        }
    }
    logUnconfirmedDirectWrite(current, write.value);
    co_return false;
}

QCoro::Task<FocusedInputFieldOperations::DirectWrite>
FieldEdits::writeValue(QString text, FocusedInputContext context) {
    return m_accessibility->thread().run(
        [text, context] { return FocusedInputFieldOperations::writeValue(text, context); });
}

QCoro::Task<void> FieldEdits::placeCaretAfter(QString text, FocusedInputContext context) {
    return m_accessibility->thread().run(
        [text, context] { FocusedInputFieldOperations::placeCaretAfter(text, context); });
}

QCoro::Task<bool> FieldEdits::untouched(FocusedInputContext context) {
    return m_accessibility->thread().run([context] {
        return FocusedInputFieldOperations::contextStillMatchesOriginalState(context);
    });
}

QCoro::Task<bool> FieldEdits::setSelectedRange(AccessibilityRange range,
                                               AccessibilityElementRef on) {
    return m_accessibility->thread().run(
        [range, on] { return FocusedInputFieldOperations::setSelectedRange(range, *on); });
}

QCoro::Task<AccessibilityRange> FieldEdits::selectedRange(AccessibilityElementRef of) {
    return m_accessibility->thread().run(
        [of] { return FocusedInputElementSearch::selectedRange(*of); });
}

QCoro::Task<bool> FieldEdits::selectionShown(AccessibilityRange range, AccessibilityElementRef on) {
    // Awaited alone, as every element-holding call here: GCC 12 can leave
    // the arguments of a call awaited in a condition never destroyed.
    const bool placed = co_await setSelectedRange(range, on);
    if (!placed)
        co_return false;
    for (int read = 0; read < selectionShownReads; ++read) {
        if (read > 0)
            co_await m_sleeper(selectionShownReadInterval, CancelToken());
        const AccessibilityRange selected = co_await selectedRange(on);
        if (selected == range)
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> FieldEdits::readOnly(AccessibilityElementRef element) {
    // Only what the field says of itself: a page's hidden input box takes
    // no write of its whole text, and still pastes.
    return m_accessibility->thread().run([element] {
        return accessibilityValueAs<QString>(element->attributeValue(ax::readOnly)) ==
               QStringLiteral("true");
    });
}

QCoro::Task<bool> FieldEdits::valueSettable(AccessibilityElementRef element) {
    return m_accessibility->thread().run(
        [element] { return element->isAttributeSettable(ax::value); });
}

} // namespace tovalit
