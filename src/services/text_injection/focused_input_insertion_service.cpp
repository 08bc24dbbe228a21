#include "services/text_injection/focused_input_insertion_service.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "platform/key_sender.h"
#include "platform/pasteboard.h"
#include "platform/window_system.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/focused_input_field_operations.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "services/text_injection/front_window.h"
#include "services/text_injection/insertion_log.h"
#include "services/text_injection/insertion_preparation.h"
#include "services/text_injection/one_line_field.h"
#include "services/text_injection/program_paste_keys.h"
#include "support/app_error.h"
#include "support/gui_thread.h"
#include "support/spawn.h"

namespace tovalit {

namespace {

std::optional<AccessibilityRange> rangeOf(const std::optional<FocusedInputContext> &context) {
    return context ? std::optional<AccessibilityRange>(context->selectedRange) : std::nullopt;
}

// The program in front where no key of ours pastes at its caret.
std::optional<ProgramPaste>
programTakingNoKeys(const std::optional<ActiveInteractionContext> &interaction) {
    if (!interaction)
        return std::nullopt;
    return tovalit::programTakingNoKeys(QStringList{interaction->bundleID, interaction->appName});
}

PreparedInsertion prepare(const QString &text, const std::optional<FocusedInputContext> &live,
                          const std::optional<ActiveInteractionContext> &interactionContext) {
    if (live)
        return InsertionPreparation::prepareInsertion(text, *live);
    if (interactionContext)
        return InsertionPreparation::prepareInsertion(text,
                                                      interactionContext->naturalFormattingContext);
    return PreparedInsertion{text, std::nullopt, PreparationSource::none};
}

// Whether the capture at the start read a text field: text around its
// caret, or the caret itself.
bool capturedAnEditor(const ActiveInteractionContext &context) {
    const NaturalFormattingContext &captured = context.naturalFormattingContext;
    return captured.surroundingTextBeforeCursor || captured.selectedText ||
           captured.surroundingTextAfterCursor || captured.caretRect;
}

// The field holds `text` once, and right before its caret.
bool endsAtCaretOnce(const QString &text, const FocusedInputContext &field) {
    const AccessibilityRange caret = field.selectedRange;
    const qint64 start = caret.location - text.size();
    return caret.length == 0 && start >= 0 && field.currentValue.mid(start, text.size()) == text &&
           field.currentValue.count(text) == 1;
}

using Shown = PasteSighting::Shown;
using Taken = PasteSighting::Taken;

// What the field road saw of its paste, for the verdict to judge.
PasteSighting seenIn(const std::optional<FocusedInputContext> &field, QString where,
                     Shown shown = Shown::nothing, Taken taken = Taken::cannotTell) {
    PasteSighting seen;
    seen.road = field ? PasteSighting::Road::field : PasteSighting::Road::noField;
    seen.where = std::move(where);
    seen.shown = shown;
    seen.taken = taken;
    return seen;
}

// What an editor that draws its lines itself shows the paste whole in.
PasteSighting seenDrawn(QString where) {
    PasteSighting seen;
    seen.road = PasteSighting::Road::drawnEditor;
    seen.where = std::move(where);
    seen.shown = Shown::dictation;
    return seen;
}

TerminalPaste::Target terminalTarget(const Terminal &terminal,
                                     const std::optional<FocusedInputContext> &screen,
                                     const std::optional<ActiveInteractionContext> &interaction,
                                     std::optional<qint32> activeXWindowProcess,
                                     PasteVerdict::LateReport onLateResult) {
    return TerminalPaste::Target{terminal, screen, interaction, activeXWindowProcess,
                                 std::move(onLateResult)};
}

} // namespace

FocusedInputInsertionService::FocusedInputInsertionService(
    std::shared_ptr<AccessibilityClient> accessibility, std::shared_ptr<Pasteboard> pasteboard,
    std::shared_ptr<KeySender> keySender, Sleeper sleeper, MonotonicClock clock,
    DisplaySession displaySession, std::shared_ptr<WindowSystem> windowSystem,
    std::shared_ptr<RemoteDesktopKeyboardAccess> desktopKeyboard,
    std::shared_ptr<Pasteboard> primarySelection, PseudoTerminals pseudoTerminals)
    : m_accessibility(std::move(accessibility))
    , m_pasteboard(std::move(pasteboard))
    , m_keySender(std::move(keySender))
    , m_sleeper(std::move(sleeper))
    , m_clock(std::move(clock))
    , m_displaySession(displaySession)
    , m_windowSystem(std::move(windowSystem))
    , m_primary(std::move(primarySelection))
    , m_desktopKeyboard(std::move(desktopKeyboard), m_accessibility, m_pasteboard, m_sleeper)
    , m_terminals(TerminalPaste::Platform{m_accessibility, m_pasteboard, m_primary, m_keySender,
                                          &m_desktopKeyboard, m_sleeper, m_clock, m_displaySession,
                                          m_windowSystem, std::move(pseudoTerminals)})
    , m_drawnEditors(m_accessibility, m_sleeper)
    , m_readBack(m_accessibility, m_sleeper, m_clock)
    , m_fieldEdits(m_accessibility, m_sleeper, m_readBack)
    , m_unplaced(m_accessibility, m_sleeper)
    , m_lookup(m_accessibility, m_sleeper, m_clock, m_terminals, m_unplaced)
    , m_keys(m_keySender, m_desktopKeyboard, m_windowSystem, m_displaySession, m_readBack)
    , m_watches(m_accessibility, m_sleeper, m_clock,
                CorrectionObservation::Timing{
                    correctionObservationPollingInterval, correctionObservationIdleThreshold,
                    correctionObservationMaxPollCount, correctionObservationNoChangeStopCount},
                m_lifetime) {}

FocusedInputInsertionService::~FocusedInputInsertionService() {
    m_lifetime.cancel();
}

void FocusedInputInsertionService::setLateResultHandler(
    std::function<void(InsertionResult corrected)> handler) {
    m_late->handler = std::move(handler);
}

PasteVerdict::LateReport FocusedInputInsertionService::lateReport() const {
    // Only the last insertion's result is corrected: the report of an
    // earlier one is no longer what the user sees.
    return [late = m_late, insertion = m_late->insertions](InsertionResult corrected) {
        if (late->insertions == insertion && late->handler)
            late->handler(corrected);
    };
}

QCoro::Task<bool> FocusedInputInsertionService::accessibilityTrusted() {
    return m_accessibility->thread().run(
        [client = m_accessibility] { return client->isProcessTrusted(); });
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::insert(QString text,
                                     std::optional<ActiveInteractionContext> interactionContext,
                                     ObservedInsertionEditCallback onObservedEditEvent,
                                     std::unique_ptr<ClipboardHeadStart> headStart) {
    Q_ASSERT(isGuiThread());
    // Whatever road it takes: a terminal would take an escape as a key, and
    // an editor in it as a command.
    text = InsertionPreparation::withoutControlCharacters(text);
    // Nothing was asked for: callers take an empty text as one already
    // left to the user, and nothing is touched or logged.
    if (text.isEmpty())
        co_return InsertionResult::copiedToClipboard;
    const AsyncMutex::Guard oneAtATime = co_await m_insertions.lock();
    m_notice.reset();
    ++m_late->insertions;

    // A program no key of ours pastes into gets none whatever its field
    // shows: it is not looked for, which in gvim took longer than the
    // dictation.
    const std::optional<ProgramPaste> keyless = programTakingNoKeys(interactionContext);
    FoundField found;
    if (keyless)
        found.trusted = co_await accessibilityTrusted();
    else
        found = co_await findField(interactionContext);
    const QString fieldText = found.oneLine ? OneLineField::joined(text) : text;
    Delivery delivery = newDelivery(fieldText, found, interactionContext, onObservedEditEvent);
    const bool widened = rangeOf(delivery.effective) != rangeOf(found.live);

    // A terminal takes text through its own paste alone.
    if (found.trusted) {
        const std::optional<Terminal> terminal =
            co_await m_terminals.focusedTerminal(found.live, interactionContext);
        if (terminal)
            co_return co_await deliverIntoTerminal(text, *terminal, found, interactionContext,
                                                   std::move(headStart));
    }

    if (delivery.text.isEmpty()) {
        const InsertionResult result = concludeNothingToPaste(
            delivery.verdict, PasteSighting::Road::field,
            PasteSighting::reason(QStringLiteral("empty-effective-text")), headStart.get());
        m_notice = *delivery.verdict.told();
        co_return result;
    }

    // The user pastes it themselves; nothing of theirs is kept.
    if (keyless) {
        m_notice = takesNoKeysNotice(*keyless);
        co_return leaveForUser(delivery, QStringLiteral("program-takes-no-paste-keys"),
                               headStart.get());
    }
    if (!found.trusted)
        co_return leaveForUser(delivery, QStringLiteral("accessibility-untrusted"),
                               headStart.get());

    if (widened && delivery.effective) {
        const bool written = co_await m_fieldEdits.directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(delivery,
                                        QStringLiteral("directInsert-expanded-replacement"),
                                        PasteSighting::path(QStringLiteral("direct-expanded")),
                                        std::nullopt, headStart.get());
    }

    const bool keysReach = co_await keysReachField(delivery, found.activeXWindowProcess);
    if (!keysReach) {
        const bool directWriteTried = widened && delivery.effective.has_value();
        co_return co_await deliverWithoutPaste(std::move(delivery), directWriteTried,
                                               headStart.get());
    }
    co_return co_await pasteThroughClipboard(std::move(delivery), std::move(headStart));
}

QCoro::Task<FocusedInputInsertionService::FoundField> FocusedInputInsertionService::findField(
    std::optional<ActiveInteractionContext> interactionContext) {
    FoundField found;
    found.trusted = co_await accessibilityTrusted();
    if (!found.trusted)
        co_return found;
    std::optional<qint32> processIdentifier;
    if (interactionContext)
        processIdentifier = interactionContext->processIdentifier;
    std::optional<QString> failure;
    // The search runs on the accessibility thread; the X server is asked
    // meanwhile, on this one.
    // A busy browser may tell nothing of the editor the capture read a
    // moment ago: it is looked for a while longer before the paste goes
    // out with nothing to check it by.
    const double lookAgainFor =
        interactionContext && capturedAnEditor(*interactionContext) ? liveContextDeadline : 0;
    QCoro::Task<FocusedInputContext> search = m_lookup.withRetries(
        processIdentifier, liveContextAttempts, liveContextRetryDelay, lookAgainFor);
    found.activeXWindowProcess = m_keys.activeXWindowProcessInWaylandSession();
    try {
        found.live = co_await std::move(search);
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    if (failure)
        InsertionLog::liveContextUnavailable(processIdentifier, *failure);
    if (!found.live && processIdentifier)
        found.unplaced = co_await m_unplaced.field(*processIdentifier);
    found.oneLine = co_await OneLineField::holds(m_accessibility, found.live, interactionContext);
    co_return found;
}

FocusedInputInsertionService::Delivery FocusedInputInsertionService::newDelivery(
    const QString &text, const FoundField &found,
    const std::optional<ActiveInteractionContext> &interactionContext,
    const ObservedInsertionEditCallback &onObservedEditEvent) const {
    const PreparedInsertion prepared = prepare(text, found.live, interactionContext);
    Delivery delivery;
    delivery.verdict =
        PasteVerdict(m_sleeper, m_clock, pasteTakenWait, QStringLiteral("insert.pasteboard"));
    delivery.text = prepared.text;
    delivery.dictated = text;
    delivery.live = found.live;
    delivery.effective = prepared.context ? prepared.context : found.live;
    delivery.unplaced = found.unplaced;
    delivery.interactionContext = interactionContext;
    delivery.onObservedEditEvent = onObservedEditEvent;
    InsertionLog::start(found.trusted, text, found.live, interactionContext);
    InsertionLog::prepared(prepared.source, delivery.text, rangeOf(delivery.effective),
                           rangeOf(delivery.effective) != rangeOf(found.live));
    return delivery;
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::deliverIntoTerminal(
    QString text, Terminal terminal, FoundField found,
    std::optional<ActiveInteractionContext> interactionContext,
    std::unique_ptr<ClipboardHeadStart> headStart) {
    // Named: GCC 12 destroys a braced temporary of an awaited call twice.
    TerminalPaste::Target target = terminalTarget(terminal, found.live, interactionContext,
                                                  found.activeXWindowProcess, lateReport());
    const InsertionResult result =
        co_await m_terminals.deliver(text, std::move(target), std::move(headStart), m_lifetime);
    m_notice = m_terminals.notice();
    co_return result;
}

InsertionResult FocusedInputInsertionService::leaveForUser(Delivery &delivery,
                                                           const QString &reason,
                                                           ClipboardHeadStart *headStart) {
    const bool copiedSince = headStart && !headStart->stands();
    // The text left is the user's now: nothing gives theirs back over it.
    if (headStart)
        headStart->takeOver();
    PasteSighting seen = seenIn(delivery.effective, PasteSighting::reason(reason));
    seen.course = PasteSighting::Course::leftForUser;
    seen.userCopied = copiedSince;
    delivery.verdict.textForUser(m_pasteboard, delivery.text);
    return delivery.verdict.conclude(seen);
}

QCoro::Task<bool>
FocusedInputInsertionService::keysReachField(Delivery &delivery,
                                             std::optional<qint32> activeXWindow) {
    std::optional<qint32> contextProcess;
    if (delivery.interactionContext)
        contextProcess = delivery.interactionContext->processIdentifier;
    const bool reachable =
        co_await m_keys.reachFocusedWindow(delivery.effective, contextProcess, activeXWindow);
    if (reachable)
        co_return true;
    const AccessibilityElementRef field =
        delivery.effective ? delivery.effective->element : nullptr;
    const bool lent = co_await m_desktopKeyboard.ready(field);
    delivery.onDesktopKeyboard = lent;
    co_return lent;
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::pasteThroughClipboard(Delivery delivery,
                                                    std::unique_ptr<ClipboardHeadStart> headStart) {
    const bool onClipboard = co_await putOnClipboard(delivery, std::move(headStart));
    if (!onClipboard) {
        // The clipboard refused the text and has the user's back.
        const bool written = co_await m_fieldEdits.directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-pasteboard-write-failure"),
                PasteSighting::path(QStringLiteral("direct-after-write-failure")), std::nullopt);
        throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::pasteboardWriteFailed);
    }
    const PasteVerdict::Told told = delivery.verdict.told();
    const InsertionResult result = co_await pasteAndConfirm(std::move(delivery));
    if (!m_notice)
        m_notice = *told;
    co_return result;
}

QCoro::Task<bool>
FocusedInputInsertionService::putOnClipboard(Delivery &delivery,
                                             std::unique_ptr<ClipboardHeadStart> headStart) {
    // A head start the clipboard still holds has kept the user's clipboard
    // already, and written the text unless preparing it changed it.
    const bool headStartStands = headStart && headStart->stands();
    // Whatever happens to the clipboard from here is this verdict's.
    if (headStart)
        headStart->takeOver();
    PasteboardSnapshot snapshot;
    if (headStartStands) {
        snapshot = headStart->snapshot();
    } else {
        snapshot = co_await PasteboardSnapshot::read(m_pasteboard);
    }
    if (headStartStands && headStart->text() == delivery.text)
        delivery.verdict.keep(m_pasteboard, snapshot);
    else if (!delivery.verdict.putOn(m_pasteboard, snapshot, delivery.text))
        co_return false;
    delivery.verdict.wrote(delivery.text);
    co_return true;
}

QCoro::Task<std::unique_ptr<ClipboardHeadStart>>
FocusedInputInsertionService::startClipboardHeadStart(QString text) {
    Q_ASSERT(isGuiThread());
    // As the insertion will paste it.
    text = InsertionPreparation::withoutControlCharacters(text);
    if (text.isEmpty() || !m_displaySession.wayland || !m_desktopKeyboard.isLent())
        co_return std::unique_ptr<ClipboardHeadStart>();
    // An insertion under way keeps the clipboard until its paste is out.
    const AsyncMutex::Guard oneAtATime = co_await m_insertions.lock();
    m_notice.reset();
    // PRIMARY too, read alongside: a manager that keeps the two alike copies
    // the text onto it at once, and a terminal that pastes PRIMARY would
    // find the user's selection gone by then.
    QCoro::Task<std::optional<PasteboardSnapshot>> primaryRead =
        PasteboardSnapshot::readIfAny(m_primary);
    const PasteboardSnapshot snapshot = co_await PasteboardSnapshot::read(m_pasteboard);
    const std::optional<PasteboardSnapshot> primary = co_await std::move(primaryRead);
    // What the user had could not be given back, were the dictation
    // cancelled with nobody left to tell: the text waits for its
    // insertion, which takes the clipboard only to paste, and says so.
    if (snapshot.unreadable) {
        TovalitDebugLogger::log(QStringLiteral("insert.pasteboard"),
                                QStringLiteral("head-start not written | reason=clipboard-unread"));
        co_return std::unique_ptr<ClipboardHeadStart>();
    }
    // The insertion's own verdict takes the head start over; where the
    // clipboard refuses the text, or nothing takes it over, this one gives
    // the user's back.
    PasteVerdict ahead(m_sleeper, m_clock, pasteTakenWait, QStringLiteral("insert.pasteboard"));
    if (!ahead.putOn(m_pasteboard, snapshot, text)) {
        TovalitDebugLogger::log(QStringLiteral("insert.pasteboard"),
                                QStringLiteral("head-start not written | reason=write-refused"));
        co_return std::unique_ptr<ClipboardHeadStart>();
    }
    ahead.wrote(text);
    InsertionLog::headStart(text);
    co_return std::make_unique<ClipboardHeadStart>(std::move(ahead), text, primary);
}

// A widened range that could not be written directly is selected, so the
// paste replaces it; where it cannot be, the text goes in as dictated.
// Nothing once the paste may go ahead.
QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::selectWidenedRange(Delivery &delivery) {
    const std::optional<FocusedInputContext> live = delivery.live;
    const std::optional<FocusedInputContext> effective = delivery.effective;
    if (!live || !effective || live->selectedRange == effective->selectedRange)
        co_return std::nullopt;
    const bool shown =
        co_await m_fieldEdits.selectionShown(effective->selectedRange, effective->element);
    if (shown)
        co_return std::nullopt;
    const bool written = co_await m_fieldEdits.directInsert(delivery.text, effective);
    if (written)
        co_return finishDirectWrite(
            delivery, QStringLiteral("directInsert-after-select-range-failed"),
            PasteSighting::path(QStringLiteral("direct-after-select-range-failed")), std::nullopt);
    if (!unwiden(delivery)) {
        co_return delivery.verdict.conclude(seenIn(
            delivery.effective, PasteSighting::reason(QStringLiteral("select-range-failed"))));
    }
    // A selection the editor shows late must not take the words the
    // unwidened text leaves in place.
    co_await m_fieldEdits.setSelectedRange(live->selectedRange, live->element);
    co_return std::nullopt;
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::pasteAndConfirm(Delivery delivery) {
    if (const std::optional<InsertionResult> ended = co_await selectWidenedRange(delivery))
        co_return *ended;
    if (const std::optional<InsertionResult> ended = co_await sendPasteKeys(delivery))
        co_return *ended;
    co_return co_await confirmPaste(std::move(delivery));
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::sendPasteKeys(Delivery &delivery) {
    const std::optional<FocusedInputContext> effective = delivery.effective;
    // What an editor that draws its text itself shows is read while the
    // selection settles, not after: the keys wait for no more than both.
    QCoro::Task<std::optional<DrawnEditorPaste::Before>> drawnBefore =
        m_drawnEditors.before(effective);
    co_await m_sleeper(pasteKeyDelay, m_lifetime);
    delivery.drawnBefore = co_await std::move(drawnBefore);
    if (!m_lifetime.isCancelled() && !m_keys.targetStillInFront(delivery.interactionContext)) {
        m_notice = focusMovedNotice();
        co_return delivery.verdict.conclude(
            seenIn(effective, PasteSighting::reason(QStringLiteral("focus-moved"))));
    }
    bool pasted = false;
    if (!m_lifetime.isCancelled()) {
        const std::optional<qint32> target =
            co_await m_keys.target(effective, delivery.interactionContext);
        delivery.verdict.keysGoOut(m_pasteboard, target, delivery.onDesktopKeyboard);
        delivery.verdict.correctLateTakes(lateReport(),
                                          m_readBack.lateLook(delivery.text, effective));
        pasted = co_await m_keys.press(delivery.onDesktopKeyboard, delivery.interactionContext);
        if (pasted)
            delivery.verdict.keysSent();
    }
    if (pasted)
        co_return std::nullopt;
    const bool written = co_await m_fieldEdits.directInsert(delivery.text, effective);
    if (written)
        co_return finishDirectWrite(
            delivery, QStringLiteral("directInsert-after-paste-shortcut-failure"),
            PasteSighting::path(QStringLiteral("direct-after-paste-shortcut-failure")),
            std::nullopt);
    co_return delivery.verdict.conclude(
        seenIn(effective, PasteSighting::reason(QStringLiteral("paste-shortcut-failed"))));
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::confirmPaste(Delivery delivery) {
    if (!delivery.effective && delivery.unplaced) {
        co_await m_sleeper(pasteSettleDelay, CancelToken());
        delivery.effective = co_await m_unplaced.replaced(
            delivery.text, *delivery.unplaced, delivery.interactionContext->processIdentifier);
        if (delivery.effective)
            co_return finishVerifiedPaste(delivery, FocusedInputFieldOperations::expectedValue(
                                                        delivery.text, *delivery.effective));
    }
    if (!delivery.effective)
        co_return co_await finishUncheckedPaste(
            std::move(delivery), PasteSighting::reason(QStringLiteral("no-effective-context")),
            std::nullopt);

    co_await m_sleeper(pasteSettleDelay, CancelToken());
    const FocusedInputContext effective = *delivery.effective;
    const QString expected = FocusedInputFieldOperations::expectedValue(delivery.text, effective);
    const std::optional<QString> shown = co_await m_readBack.verified(delivery.text, effective);
    if (shown)
        co_return finishVerifiedPaste(delivery, *shown);
    if (delivery.drawnBefore) {
        const std::optional<QString> drawn =
            co_await m_drawnEditors.shown(*delivery.drawnBefore, delivery.text);
        if (drawn)
            co_return finishDrawnPaste(delivery, *drawn);
    }
    co_return co_await confirmUnverifiedPaste(std::move(delivery), expected);
}

bool FocusedInputInsertionService::unwiden(Delivery &delivery) {
    // The stretch the text was to re-take stays as it is: the dictation
    // goes in at the caret as it was said, rather than nowhere.
    if (delivery.dictated != delivery.text && !delivery.verdict.rewrite(delivery.dictated))
        return false;
    delivery.text = delivery.dictated;
    delivery.effective = delivery.live;
    InsertionLog::unwidened(delivery.text);
    return true;
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::deliverWithoutPaste(Delivery delivery, bool directWriteTried,
                                                  ClipboardHeadStart *headStart) {
    if (!directWriteTried) {
        const bool written = co_await m_fieldEdits.directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-wayland-window"),
                PasteSighting::path(QStringLiteral("direct-wayland-window")), std::nullopt,
                headStart);
    }
    // No paste reaches the window: the user pastes it, and nothing of
    // theirs comes back over it.
    co_return leaveForUser(delivery, QStringLiteral("wayland-window-no-paste"), headStart);
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::confirmUnverifiedPaste(Delivery delivery, QString expected) {
    const FocusedInputContext effective = *delivery.effective;
    const PostPasteObservationState state = co_await m_readBack.firstReads(effective);
    using Kind = PostPasteObservationState::Kind;

    if (state.kind == Kind::changed)
        co_return co_await changedAfterPaste(std::move(delivery), expected, state.value);

    if (state.kind == Kind::unreadable) {
        InsertionLog::observed(QStringLiteral("post-paste unreadable"));
        co_return co_await finishUncheckedPaste(
            std::move(delivery), PasteSighting::path(QStringLiteral("unreadable")), expected);
    }

    InsertionLog::observed(QStringLiteral("post-paste unchanged"));
    if (delivery.verdict.tells())
        co_return co_await unchangedPasteSeenByClipboard(std::move(delivery), expected);
    // Keys on the keyboard the desktop lends reach the window through its
    // compositor, which hands them over late when it is busy: the paste is
    // waited for before a write could put the text in a second time.
    if (delivery.onDesktopKeyboard) {
        const std::optional<InsertionResult> late = co_await watchForPaste(delivery, expected);
        if (late)
            co_return *late;
    }
    bool untouched = false;
    try {
        untouched = co_await m_fieldEdits.untouched(effective);
    } catch (const std::exception &) {
    }
    if (untouched) {
        const bool written = co_await m_fieldEdits.directInsert(delivery.text, effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-unchanged-paste"),
                PasteSighting::path(QStringLiteral("direct-after-unchanged-paste")), expected);
    }
    if (!delivery.onDesktopKeyboard) {
        const std::optional<InsertionResult> late = co_await latePaste(delivery, expected);
        if (late)
            co_return *late;
    }
    co_return delivery.verdict.conclude(
        seenIn(effective, PasteSighting::reason(QStringLiteral("exhausted")), Shown::unchanged));
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::changedAfterPaste(Delivery delivery,
                                                                             QString expected,
                                                                             QString changed) {
    const FocusedInputContext effective = *delivery.effective;
    const std::optional<QString> shown =
        co_await m_readBack.shownAsExpected(changed, delivery.text, effective);
    if (shown)
        co_return finishVerifiedPaste(delivery, *shown);
    InsertionLog::observedChange(changed, expected);
    if (FocusedInputFieldOperations::sameButForFinalBreak(changed, expected))
        co_return co_await expectedTextShown(std::move(delivery), changed);
    // A change the program made before it took the paste is not the
    // paste: the field is left as it is, and the text on the clipboard.
    if (delivery.verdict.tells()) {
        const bool taken = co_await delivery.verdict.taken();
        if (!taken)
            co_return delivery.verdict.conclude(
                seenIn(effective, PasteSighting::reason(QStringLiteral("paste-not-taken")),
                       Shown::otherUnsettled, Taken::no));
    }
    // A field that kept only part of the paste cuts or filters a write of
    // its whole text the same way: none is sent.
    if (FocusedInputFieldOperations::holdsPaste(changed, delivery.text, effective)) {
        const bool written = co_await m_fieldEdits.directInsert(delivery.text, effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-unexpected-paste-content"),
                PasteSighting::path(QStringLiteral("direct-after-unexpected-paste-content")),
                expected);
    }
    co_return co_await settledChange(std::move(delivery), expected, changed);
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::finishUncheckedPaste(Delivery delivery, QString where,
                                                   std::optional<QString> observedValue) {
    if (!delivery.verdict.tells()) {
        // Nothing tells whether the paste went anywhere.
        if (!delivery.effective)
            co_return delivery.verdict.conclude(seenIn(delivery.effective, where));
        co_return finishPaste(delivery, seenIn(delivery.effective, where),
                              observedValue.value_or(QString()));
    }
    const bool taken = co_await delivery.verdict.taken();
    if (!taken)
        co_return delivery.verdict.conclude(
            seenIn(delivery.effective, PasteSighting::reason(QStringLiteral("paste-not-taken")),
                   Shown::nothing, Taken::no));
    // A busy browser tells nothing of a code editor's input box for a
    // while; the lines the editor draws around it may show the paste.
    if (delivery.effective) {
        if (const auto drawn = co_await pasteInEditorAroundBox(delivery))
            co_return *drawn;
    }
    const InsertionResult reported = delivery.verdict.conclude(
        seenIn(delivery.effective, where, Shown::nothing, Taken::yesAndQuiet));
    if (delivery.effective && observedValue)
        m_watches.startIfNeeded(*delivery.effective, delivery.text, observedValue,
                                delivery.interactionContext, delivery.onObservedEditEvent);
    co_return reported;
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::unchangedPasteSeenByClipboard(Delivery delivery, QString expected) {
    const bool taken = co_await delivery.verdict.taken();
    if (taken)
        co_return co_await takenPasteNotInField(std::move(delivery), expected);
    // The keys brought no paste: a field as it was takes the text
    // directly, where it can.
    bool untouched = false;
    try {
        untouched = co_await m_fieldEdits.untouched(*delivery.effective);
    } catch (const std::exception &) {
    }
    if (untouched) {
        const bool written = co_await m_fieldEdits.directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-unchanged-paste"),
                PasteSighting::path(QStringLiteral("direct-after-unchanged-paste")), expected);
    }
    co_return delivery.verdict.conclude(
        seenIn(delivery.effective, PasteSighting::reason(QStringLiteral("paste-not-taken")),
               Shown::unchanged, Taken::no));
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::takenPasteNotInField(Delivery delivery,
                                                                                QString expected) {
    // The program has the text: it shows where the program moved the
    // focus, or in the lines an editor draws around its input box, or late.
    if (const auto moved = co_await pasteInNewlyFocusedField(delivery))
        co_return *moved;
    if (const auto drawn = co_await pasteInEditorAroundBox(delivery))
        co_return *drawn;
    if (const auto late = co_await watchForPaste(delivery, expected))
        co_return *late;
    if (const auto moved = co_await pasteInNewlyFocusedField(delivery))
        co_return *moved;
    if (const auto drawn = co_await pasteInEditorAroundBox(delivery))
        co_return *drawn;
    // A read-only field's program reads the clipboard all the same, and
    // pastes nothing: the text stays for the user.
    const bool readOnlyField = co_await m_fieldEdits.readOnly(delivery.effective->element);
    if (readOnlyField) {
        PasteSighting seen =
            seenIn(delivery.effective, PasteSighting::reason(QStringLiteral("read-only-field")),
                   Shown::unchanged, Taken::yes);
        seen.readOnly = true;
        co_return delivery.verdict.conclude(seen);
    }
    // Where any read counts as the take, the field as it was is all that
    // was seen.
    const QString where = delivery.verdict.receipt().readerUnknown()
                              ? PasteSighting::reason(QStringLiteral("field-unchanged"))
                              : PasteSighting::path(QStringLiteral("taken-unseen"));
    co_return finishPaste(delivery, seenIn(delivery.effective, where, Shown::unchanged, Taken::yes),
                          expected);
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::pasteInNewlyFocusedField(Delivery delivery) {
    const std::optional<qint32> processID = co_await targetProcess(delivery);
    if (!processID)
        co_return std::nullopt;
    const std::optional<FocusedInputContext> now = co_await m_lookup.focusedFieldOf(*processID);
    if (!now || now->element->identity() == delivery.effective->element->identity())
        co_return std::nullopt;
    if (!endsAtCaretOnce(delivery.text, *now))
        co_return std::nullopt;
    InsertionLog::observed(QStringLiteral("paste shown in the field the focus moved to"));
    delivery.effective = now;
    co_return finishPaste(
        delivery, seenIn(now, PasteSighting::path(QStringLiteral("focus-moved")), Shown::dictation),
        now->currentValue);
}

// Made outside the coroutine: GCC 12 miscompiles capturing lambdas inside
// coroutine bodies.
PasteReadBack::FieldLookup
FocusedInputInsertionService::focusedFieldLookup(std::optional<qint32> processID) {
    if (!processID)
        return {};
    return [this, processID = *processID] { return m_lookup.focusedFieldOf(processID); };
}

QCoro::Task<std::optional<qint32>>
FocusedInputInsertionService::targetProcess(const Delivery &delivery) {
    std::optional<qint32> processID = co_await m_readBack.processOf(delivery.effective->element);
    if (!processID && delivery.interactionContext)
        processID = delivery.interactionContext->processIdentifier;
    co_return processID;
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::pasteInEditorAroundBox(Delivery delivery) {
    const bool shown =
        co_await m_drawnEditors.holdingOnce(delivery.effective->element, delivery.text);
    if (!shown)
        co_return std::nullopt;
    // The box itself stays empty: there is nothing of it to watch.
    co_return delivery.verdict.conclude(
        seenDrawn(PasteSighting::path(QStringLiteral("editor-document"))));
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::latePaste(Delivery delivery, QString expected) {
    // A field whose text takes no write of its own (a web page's rich-text
    // editor) has the paste as its only road, and a browser shows a paste
    // over thousands of paragraphs a second or more after the keys: the
    // field is watched that much longer before the paste counts as lost,
    // with the user's clipboard.
    const AccessibilityElementRef element = delivery.effective->element;
    const bool settable = co_await m_fieldEdits.valueSettable(element);
    if (settable)
        co_return std::nullopt;
    const std::optional<InsertionResult> late = co_await watchForPaste(delivery, expected);
    co_return late;
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::watchForPaste(Delivery delivery, QString expected) {
    const FocusedInputContext effective = *delivery.effective;
    const std::optional<QString> value = co_await m_readBack.lateChange(effective);
    if (!value)
        co_return std::nullopt;
    const std::optional<QString> shown =
        co_await m_readBack.shownAsExpected(*value, delivery.text, effective);
    if (shown)
        co_return finishVerifiedPaste(delivery, *shown);
    InsertionLog::observedChange(*value, expected);
    if (FocusedInputFieldOperations::sameButForFinalBreak(*value, expected))
        co_return co_await expectedTextShown(std::move(delivery), *value);
    co_return co_await settledChange(std::move(delivery), expected, *value);
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::settledChange(Delivery delivery, QString expected, QString changed) {
    const FocusedInputContext effective = *delivery.effective;
    const QString first = changed;
    const PasteReadBack::SettledField settled =
        co_await m_readBack.untilSettled(delivery.text, effective, changed);
    if (settled.verified)
        co_return finishVerifiedPaste(delivery, *settled.verified);
    changed = settled.value;
    if (changed != first)
        InsertionLog::observedChange(changed, expected);
    if (FocusedInputFieldOperations::holdsPaste(changed, delivery.text, effective))
        co_return finishChangedPaste(delivery, changed);
    // A code editor empties its input box again, its text selected there
    // gone with it: the paste is in the lines it draws.
    if (const auto drawn = co_await pasteInEditorAroundBox(delivery))
        co_return *drawn;
    // A paste takes out nothing before the caret or selection nor after
    // it: a field read without that text is not what the paste left.
    if (settled.still && !FocusedInputFieldOperations::keepsTextAround(changed, effective))
        co_return co_await partlyReadChange(std::move(delivery));
    // A field still changing, or gone unreadable, tells nothing of the
    // paste; one that settled without the dictation kept only part of it.
    co_return delivery.verdict.conclude(
        seenIn(effective,
               PasteSighting::path(settled.still ? QStringLiteral("changed")
                                                 : QStringLiteral("changed-unsettled")),
               settled.still ? Shown::otherSettled : Shown::otherUnsettled));
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::partlyReadChange(Delivery delivery) {
    // A busy browser shows an editor that rebuilds its document on a paste
    // part-way, or leaves the element read behind with what it held first.
    InsertionLog::observed(QStringLiteral("field read without its text around the paste"));
    const std::optional<qint32> processID = co_await targetProcess(delivery);
    const PasteReadBack::FieldLookup lookup = focusedFieldLookup(processID);
    if (const auto whole =
            co_await m_readBack.wholeAgain(delivery.text, *delivery.effective, lookup)) {
        delivery.effective->element = whole->element;
        co_return finishVerifiedPaste(delivery, whole->shown);
    }
    co_return delivery.verdict.conclude(
        seenIn(delivery.effective, PasteSighting::path(QStringLiteral("changed-partly-read")),
               Shown::otherUnsettled));
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::expectedTextShown(Delivery delivery,
                                                                             QString shown) {
    if (const std::optional<QString> verified =
            co_await m_readBack.caretCaughtUp(delivery.text, *delivery.effective))
        co_return finishVerifiedPaste(delivery, *verified);
    co_return finishChangedPaste(delivery, shown);
}

InsertionResult FocusedInputInsertionService::finishChangedPaste(const Delivery &delivery,
                                                                 const QString &observed) {
    return finishPaste(delivery,
                       seenIn(delivery.effective, PasteSighting::path(QStringLiteral("changed")),
                              Shown::dictation),
                       observed);
}

InsertionResult FocusedInputInsertionService::finishDirectWrite(
    Delivery &delivery, const QString &path, const QString &where,
    const std::optional<QString> &observedValue, ClipboardHeadStart *headStart) {
    InsertionLog::path(path);
    // A text put on the clipboard ahead is this write's to give back, or to
    // tell of where the user's could not be kept.
    if (headStart)
        headStart->handTo(delivery.verdict);
    PasteSighting seen = seenIn(delivery.effective, where);
    seen.written = true;
    const InsertionResult result = delivery.verdict.conclude(seen);
    if (headStart)
        m_notice = *delivery.verdict.told();
    m_watches.startIfNeeded(*delivery.effective, delivery.text, observedValue,
                            delivery.interactionContext, delivery.onObservedEditEvent);
    return result;
}

InsertionResult FocusedInputInsertionService::finishPaste(const Delivery &delivery,
                                                          const PasteSighting &seen,
                                                          const QString &observedValue) {
    const InsertionResult reported = delivery.verdict.conclude(seen);
    // A paste that did not land leaves nothing of the user's to watch.
    if (!insertionFailed(reported))
        m_watches.startIfNeeded(*delivery.effective, delivery.text, observedValue,
                                delivery.interactionContext, delivery.onObservedEditEvent);
    return reported;
}

InsertionResult FocusedInputInsertionService::finishVerifiedPaste(const Delivery &delivery,
                                                                  const QString &shown) {
    InsertionLog::verified(shown);
    return finishPaste(delivery,
                       seenIn(delivery.effective, PasteSighting::path(QStringLiteral("verified")),
                              Shown::dictation),
                       shown);
}

InsertionResult FocusedInputInsertionService::finishDrawnPaste(const Delivery &delivery,
                                                               const QString &drawn) {
    InsertionLog::verified(drawn);
    // The box itself stays empty: there is nothing of it to watch.
    return delivery.verdict.conclude(seenDrawn(PasteSighting::path(QStringLiteral("verified"))));
}

} // namespace tovalit
