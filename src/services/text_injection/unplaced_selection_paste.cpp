#include "services/text_injection/unplaced_selection_paste.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/paste_read_back.h"

namespace tovalit {

namespace {

constexpr int textPreviewLimit = 240;

void logObserved(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.observe"), message);
}

} // namespace

UnplacedSelectionPaste::UnplacedSelectionPaste(std::shared_ptr<AccessibilityClient> accessibility,
                                               Sleeper sleeper)
    : m_accessibility(std::move(accessibility))
    , m_sleeper(std::move(sleeper)) {}

QCoro::Task<std::optional<FocusedInputContext>>
UnplacedSelectionPaste::replaced(QString text, UnplacedSelectionField field, qint32 processID) {
    // A browser shows a paste over many paragraphs late, and passes through
    // other texts on the way: the editor is read until the paste shows or
    // its text holds still on something else.
    std::optional<QString> last;
    int stillReads = 0;
    for (int read = 0; read < PasteReadBack::lateReads && stillReads < settledReads; ++read) {
        if (read > 0)
            co_await m_sleeper(PasteReadBack::readInterval, CancelToken());
        const FocusedInputFieldOperations::SelectionPaste paste = co_await pasteOver(text, field);
        if (paste.before)
            co_return paste.before;
        // The editor as read before may no longer hold the caret's
        // paragraph (a selection into the next one joins the two), and a
        // busy browser cannot tell its text while it rebuilds the
        // paragraphs: neither ends the reads.
        if (auto fresh = co_await pastedBeforeFreshCaret(processID, text)) {
            logObserved(QStringLiteral("paste over an untold selection shown at the caret"));
            co_return fresh;
        }
        const bool changed = paste.value && *paste.value != field.valueBefore;
        stillReads = changed && paste.value == last ? stillReads + 1 : 0;
        if (paste.value)
            last = paste.value;
    }
    logObserved(QStringLiteral("paste over an untold selection not seen | current=") +
                TovalitDebugLogger::preview(last, textPreviewLimit));
    co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedInputContext>>
UnplacedSelectionPaste::pastedBeforeFreshCaret(qint32 processID, QString text) {
    return m_accessibility->thread().run([client = m_accessibility, processID, text] {
        return FocusedInputFieldOperations::pastedBeforeFreshCaret(*client, processID, text);
    });
}

QCoro::Task<std::optional<UnplacedSelectionField>> UnplacedSelectionPaste::field(qint32 processID) {
    return m_accessibility->thread().run([client = m_accessibility, processID] {
        return FocusedInputElementSearch::unplacedSelectionField(*client, processID);
    });
}

QCoro::Task<FocusedInputFieldOperations::SelectionPaste>
UnplacedSelectionPaste::pasteOver(QString text, UnplacedSelectionField field) {
    return m_accessibility->thread().run([text, field] {
        return FocusedInputFieldOperations::pasteOverUnplacedSelection(text, field);
    });
}

} // namespace tovalit
