#pragma once

#include "models/active_interaction_context.h"
#include "models/insertion_result.h"
#include "models/observed_insertion_edit_event.h"
#include "platform/display_session.h"
#include "services/text_injection/clipboard_head_start.h"
#include "services/text_injection/correction_watches.h"
#include "services/text_injection/desktop_keyboard_paste.h"
#include "services/text_injection/drawn_editor_paste.h"
#include "services/text_injection/field_edits.h"
#include "services/text_injection/field_paste_keys.h"
#include "services/text_injection/focused_field_lookup.h"
#include "services/text_injection/focused_input_context.h"
#include "services/text_injection/focused_input_field_operations.h"
#include "services/text_injection/paste_read_back.h"
#include "services/text_injection/paste_verdict.h"
#include "services/text_injection/pasteboard_snapshot.h"
#include "services/text_injection/post_paste_observation_state.h"
#include "services/text_injection/terminal_paste.h"
#include "services/text_injection/unplaced_selection_paste.h"
#include "support/async_mutex.h"
#include "support/cancel_token.h"
#include "support/clock.h"
#include "support/sleeper.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tovalit {

class AccessibilityClient;
class KeySender;
class Pasteboard;
class RemoteDesktopKeyboardAccess;
class WindowSystem;

// Delivers a finished dictation into the input that has the keyboard
// focus in another application.
//
// It prefers the paste: the text goes onto the clipboard, Ctrl+V is
// pressed, and accessibility confirms that the text arrived. It writes the
// input's value directly instead when the text re-takes a stretch around
// the caret, and whenever a paste step fails or the input did not take
// the paste. The text stays on the clipboard when the insertion fails or
// could not be checked; otherwise the user's clipboard comes back
// afterwards, unless somebody wrote to it in the meantime. After a
// successful insertion the input is watched for the user's own
// corrections.
//
// A terminal gets its own paste keys and its screen is checked for the
// text (TerminalPaste).
//
// In a Wayland session keys sent through the X server reach XWayland
// windows only: a native window gets Ctrl+V on the keyboard the desktop
// lends, with the same checks around it; where the desktop lends none, the
// direct write is the one way in, and when it does not take the text stays
// on the clipboard.
//
// Used from the GUI thread; insertions run one at a time. Reads and writes
// of the other application run on the accessibility thread, the clipboard
// on the GUI thread.
class FocusedInputInsertionService {
public:
    FocusedInputInsertionService(
        std::shared_ptr<AccessibilityClient> accessibility, std::shared_ptr<Pasteboard> pasteboard,
        std::shared_ptr<KeySender> keySender, Sleeper sleeper = systemSleeper(),
        MonotonicClock clock = systemMonotonicClock(), DisplaySession displaySession = {},
        std::shared_ptr<WindowSystem> windowSystem = nullptr,
        std::shared_ptr<RemoteDesktopKeyboardAccess> desktopKeyboard = nullptr,
        std::shared_ptr<Pasteboard> primarySelection = nullptr,
        PseudoTerminals pseudoTerminals = PseudoTerminals());
    ~FocusedInputInsertionService();
    FocusedInputInsertionService(const FocusedInputInsertionService &) = delete;
    FocusedInputInsertionService &operator=(const FocusedInputInsertionService &) = delete;

    // Inserts `text` at the caret of the focused input of the context's
    // application (or of whatever has the focus). `onObservedEditEvent`
    // receives the user's later corrections; without it nothing is
    // watched. A head start from startClipboardHeadStart() is taken over.
    // Throws FocusedInputInsertionError (pasteboardWriteFailed) only when
    // the text could be put neither on the clipboard nor into the input;
    // every other failure ends in a result.
    QCoro::Task<InsertionResult> insert(QString text,
                                        std::optional<ActiveInteractionContext> interactionContext,
                                        ObservedInsertionEditCallback onObservedEditEvent,
                                        std::unique_ptr<ClipboardHeadStart> headStart = nullptr);
    // What the user needs to know of the last insertion that its result's
    // message does not say: why it pasted nothing (a pager running in the
    // terminal), or, where it landed, that the user's clipboard was lost.
    std::optional<QString> notice() const { return m_notice; }
    // Hears, on the GUI thread, what the last insertion came to where its
    // result said the program never took the paste and it took it later
    // after all (a program stopped or busy for seconds). The user's
    // clipboard is back by then.
    void setLateResultHandler(std::function<void(InsertionResult corrected)> handler);

    // Puts `text` on the clipboard ahead of its insertion, the user's
    // clipboard kept first, where the paste will most likely go out on the
    // keyboard the desktop lends (held already); nothing elsewhere, or when
    // the clipboard refused the text.
    QCoro::Task<std::unique_ptr<ClipboardHeadStart>> startClipboardHeadStart(QString text);

    // Whether this process may read and write other applications' inputs,
    // asked anew.
    QCoro::Task<bool> accessibilityTrusted();

    static constexpr double correctionObservationPollingInterval = 0.25;
    static constexpr double correctionObservationIdleThreshold = 3.0;
    static constexpr int correctionObservationMaxPollCount = 120;
    static constexpr int correctionObservationNoChangeStopCount = 24;

    static constexpr int liveContextAttempts = 4;
    static constexpr double liveContextRetryDelay = 0.04;
    // How long the field the capture read is looked for, at the same
    // rhythm, when the first attempts find nothing.
    static constexpr double liveContextDeadline = 1.5;
    // Lets the selection settle before the keys arrive.
    static constexpr double pasteKeyDelay = 0.06;
    // The paste lands some tens of milliseconds after the keys.
    static constexpr double pasteSettleDelay = 0.16;
    // How the field is read after the paste (PasteReadBack), written and
    // selected (FieldEdits).
    static constexpr int postPasteReads = PasteReadBack::reads;
    static constexpr double postPasteReadInterval = PasteReadBack::readInterval;
    static constexpr int latePasteReads = PasteReadBack::lateReads;
    static constexpr double changeSettledFor = PasteReadBack::settledFor;
    static constexpr double caretCatchUp = PasteReadBack::caretCatchUp;
    static constexpr double changeSettleLimit = PasteReadBack::settleLimit;
    static constexpr int selectionShownReads = FieldEdits::selectionShownReads;
    static constexpr double selectionShownReadInterval = FieldEdits::selectionShownReadInterval;
    static constexpr int directWriteReads = FieldEdits::directWriteReads;
    static constexpr double directWriteReadInterval = FieldEdits::directWriteReadInterval;
    // The target may still be reading the clipboard for a moment: where
    // the desktop does not show when it reads, the clipboard comes back
    // that long after the paste.
    static constexpr double pasteboardRestoreDelay = PasteVerdict::restoreDelay;
    // A program reads the clipboard when it handles the paste's keys, a
    // busy one seconds late; one that has not read it that long after the
    // keys never pasted.
    static constexpr double pasteTakenWait = 4.0;

private:
    // What one insertion carries from step to step.
    struct Delivery {
        QString text;
        // As said, before preparing it for the text around the caret.
        QString dictated;
        std::optional<FocusedInputContext> live;
        std::optional<FocusedInputContext> effective;
        // Where there is no effective context: the focused editor that
        // could not place its selection.
        std::optional<UnplacedSelectionField> unplaced;
        std::optional<ActiveInteractionContext> interactionContext;
        ObservedInsertionEditCallback onObservedEditEvent;
        // Ctrl+V goes out on the keyboard the desktop lends, not through
        // the X server.
        bool onDesktopKeyboard = false;
        // The user's clipboard, who took the paste, and what is reported.
        PasteVerdict verdict;
        // Where the field is the hidden input box of an editor that draws
        // its text itself: what it drew before the paste.
        std::optional<DrawnEditorPaste::Before> drawnBefore;
    };

    // What the search for the focused field found.
    struct FoundField {
        bool trusted = false;
        std::optional<FocusedInputContext> live;
        std::optional<UnplacedSelectionField> unplaced;
        // The process of the X server's active window in a Wayland session.
        std::optional<qint32> activeXWindowProcess;
        // The field takes one line: the dictation's lines go in joined.
        bool oneLine = false;
    };

    // The steps of insert().
    QCoro::Task<FoundField> findField(std::optional<ActiveInteractionContext> interactionContext);
    Delivery newDelivery(const QString &text, const FoundField &found,
                         const std::optional<ActiveInteractionContext> &interactionContext,
                         const ObservedInsertionEditCallback &onObservedEditEvent) const;
    QCoro::Task<InsertionResult>
    deliverIntoTerminal(QString text, Terminal terminal, FoundField found,
                        std::optional<ActiveInteractionContext> interactionContext,
                        std::unique_ptr<ClipboardHeadStart> headStart);
    // Before any key: the text stays on the clipboard for the user, unless
    // the user copied over the text put there ahead. Throws where the
    // clipboard refused it.
    InsertionResult leaveForUser(Delivery &delivery, const QString &reason,
                                 ClipboardHeadStart *headStart);
    // Whether paste keys reach the field, through the X server or on the
    // keyboard the desktop lends (which the delivery then goes by).
    QCoro::Task<bool> keysReachField(Delivery &delivery, std::optional<qint32> activeXWindow);
    QCoro::Task<InsertionResult>
    pasteThroughClipboard(Delivery delivery, std::unique_ptr<ClipboardHeadStart> headStart);
    // The text onto the clipboard through the verdict, which keeps the
    // user's; false when the clipboard refused it (the user's is back).
    QCoro::Task<bool> putOnClipboard(Delivery &delivery,
                                     std::unique_ptr<ClipboardHeadStart> headStart);
    QCoro::Task<InsertionResult> pasteAndConfirm(Delivery delivery);
    // The steps of pasteAndConfirm().
    // The keys out, once the target is still in front; a result where
    // they never went.
    QCoro::Task<std::optional<InsertionResult>> sendPasteKeys(Delivery &delivery);
    // What came of the keys, as the field or the editor around it shows.
    QCoro::Task<InsertionResult> confirmPaste(Delivery delivery);
    // Where the last insertion's late take is heard.
    PasteVerdict::LateReport lateReport() const;
    // Selects the widened range the paste is to replace, or falls back to
    // the dictation as said at the caret; a result when that ended it.
    QCoro::Task<std::optional<InsertionResult>> selectWidenedRange(Delivery &delivery);
    // Takes the paste back to the dictated text at the live caret, where
    // the wider range it was to replace could not be selected; false when
    // the clipboard refused it.
    bool unwiden(Delivery &delivery);
    // `headStart`: the text put on the clipboard ahead of the insertion,
    // where it was.
    QCoro::Task<InsertionResult> deliverWithoutPaste(Delivery delivery, bool directWriteTried,
                                                     ClipboardHeadStart *headStart);
    QCoro::Task<InsertionResult> confirmUnverifiedPaste(Delivery delivery, QString expected);
    // The field changed after the paste, into `changed`, which is not the
    // expected text at first sight.
    QCoro::Task<InsertionResult> changedAfterPaste(Delivery delivery, QString expected,
                                                   QString changed);
    // A paste nothing could be seen of counts once the program took the
    // text, and leaves it on the clipboard when it never did. `where`
    // names a taken one in its result line; `observedValue` starts the
    // watch where there is a field.
    QCoro::Task<InsertionResult> finishUncheckedPaste(Delivery delivery, QString where,
                                                      std::optional<QString> observedValue);
    // A field that shows nothing of a paste whose taking the clipboard
    // sees: the paste is waited for while the program has not taken it.
    QCoro::Task<InsertionResult> unchangedPasteSeenByClipboard(Delivery delivery, QString expected);
    // A paste the program took that its field does not show: found where
    // else it went, or reported as not seen.
    QCoro::Task<InsertionResult> takenPasteNotInField(Delivery delivery, QString expected);
    // Where a program took the paste into an editor it moved the focus to
    // (a small box whose first input moves its text into a bigger one):
    // that editor now holding the text once, right before its caret.
    QCoro::Task<std::optional<InsertionResult>> pasteInNewlyFocusedField(Delivery delivery);
    // Where a program took the paste into an input box that moves what it
    // is given into lines it draws (a code editor's hidden text area): the
    // editor around the box holding the text once.
    QCoro::Task<std::optional<InsertionResult>> pasteInEditorAroundBox(Delivery delivery);
    // Logs the path of a direct write that took the paste's place, starts
    // the watch, and gives the verdict; `where` names it in the result line.
    // A `headStart` the write went without is the verdict's from then on.
    InsertionResult finishDirectWrite(Delivery &delivery, const QString &path, const QString &where,
                                      const std::optional<QString> &observedValue,
                                      ClipboardHeadStart *headStart = nullptr);
    // A paste that landed, as `seen`: the verdict, and the watch.
    InsertionResult finishPaste(const Delivery &delivery, const PasteSighting &seen,
                                const QString &observedValue);
    // `drawn`: what the editor draws with the paste in it.
    InsertionResult finishDrawnPaste(const Delivery &delivery, const QString &drawn);

    QCoro::Task<std::optional<InsertionResult>> latePaste(Delivery delivery, QString expected);
    // The field read for a paste shown late, for as long as a browser may
    // take: what it ended as, or nothing when it never changed.
    QCoro::Task<std::optional<InsertionResult>> watchForPaste(Delivery delivery, QString expected);
    QCoro::Task<InsertionResult> settledChange(Delivery delivery, QString expected,
                                               QString changed);
    // A field that held still without the text around the paste: read
    // again, looked up afresh, and verified once it shows the paste whole;
    // else it told nothing of the paste.
    QCoro::Task<InsertionResult> partlyReadChange(Delivery delivery);
    // The program pasted into: the field's, else the one the capture read.
    QCoro::Task<std::optional<qint32>> targetProcess(const Delivery &delivery);
    // The focused field of `processID`, looked up afresh at each call.
    PasteReadBack::FieldLookup focusedFieldLookup(std::optional<qint32> processID);
    // A field showing the expected text (`shown`): verified once its caret
    // stands after the paste, else pasted with the caret elsewhere.
    QCoro::Task<InsertionResult> expectedTextShown(Delivery delivery, QString shown);
    InsertionResult finishChangedPaste(const Delivery &delivery, const QString &observed);
    // `shown`: what the field shows with the paste in it.
    InsertionResult finishVerifiedPaste(const Delivery &delivery, const QString &shown);

    std::shared_ptr<AccessibilityClient> m_accessibility;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::shared_ptr<KeySender> m_keySender;
    Sleeper m_sleeper;
    MonotonicClock m_clock;
    DisplaySession m_displaySession;
    std::shared_ptr<WindowSystem> m_windowSystem;
    // Where a terminal pastes from that selection; may be null.
    std::shared_ptr<Pasteboard> m_primary;
    DesktopKeyboardPaste m_desktopKeyboard;
    TerminalPaste m_terminals;
    DrawnEditorPaste m_drawnEditors;
    PasteReadBack m_readBack;
    FieldEdits m_fieldEdits;
    UnplacedSelectionPaste m_unplaced;
    FocusedFieldLookup m_lookup;
    FieldPasteKeys m_keys;
    // Cancelled when the service goes: a paste not yet sent is not sent.
    CancelToken m_lifetime;
    AsyncMutex m_insertions;
    std::optional<QString> m_notice;
    // The insertions so far, and who hears the last one's late result;
    // shared with the late takes, which may outlive the service.
    struct LateResults {
        quint64 insertions = 0;
        std::function<void(InsertionResult)> handler;
    };
    std::shared_ptr<LateResults> m_late = std::make_shared<LateResults>();
    // Last: the watches end first when the service goes.
    CorrectionWatches m_watches;
};

} // namespace tovalit
