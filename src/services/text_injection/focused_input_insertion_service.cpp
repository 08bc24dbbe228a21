#include "services/text_injection/focused_input_insertion_service.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "platform/key_sender.h"
#include "platform/pasteboard.h"
#include "platform/window_system.h"
#include "services/context/drawn_editor_document.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/correction_observation.h"
#include "services/text_injection/focused_input_element_search.h"
#include "services/text_injection/focused_input_field_operations.h"
#include "services/text_injection/focused_input_insertion_error.h"
#include "services/text_injection/front_window.h"
#include "services/text_injection/insertion_preparation.h"
#include "services/text_injection/program_paste_keys.h"
#include "support/app_error.h"
#include "support/gui_thread.h"
#include "support/spawn.h"

#include <QObject>

namespace tovalit {

// Log lines are built in plain functions: GCC 12 miscompiles capturing
// lambdas inside coroutine bodies.
namespace {

constexpr int textPreviewLimit = 240;
constexpr int capturedPreviewLimit = 120;

QString preview(const std::optional<QString> &text, qsizetype limit = textPreviewLimit) {
    return TovalitDebugLogger::preview(text, limit);
}

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString pidText(std::optional<qint32> processIdentifier) {
    return processIdentifier ? QString::number(*processIdentifier) : QStringLiteral("<nil>");
}

std::optional<AccessibilityRange> rangeOf(const std::optional<FocusedInputContext> &context) {
    return context ? std::optional<AccessibilityRange>(context->selectedRange) : std::nullopt;
}

void logResult(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.result"), message);
}

void logPath(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.path"), message);
}

void logLiveContextUnavailable(std::optional<qint32> processIdentifier, QString error) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.live-context"), [processIdentifier, error]() -> QString {
            return QStringLiteral("unavailable | pid=") + pidText(processIdentifier) +
                   QStringLiteral(" | error=") + error;
        });
}

void logResolved(std::optional<qint32> processIdentifier, int attempt) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.live-context"), [processIdentifier, attempt]() -> QString {
            return QStringLiteral("resolved | pid=") + pidText(processIdentifier) +
                   QStringLiteral(" | attempt=") + QString::number(attempt);
        });
}

void logStart(bool trusted, QString input, std::optional<FocusedInputContext> live,
              std::optional<ActiveInteractionContext> interactionContext) {
    const std::optional<AccessibilityRange> liveSelection = rangeOf(live);
    const std::optional<QString> liveValue =
        live ? std::optional<QString>(live->currentValue) : std::nullopt;
    std::optional<QString> before, selected, after;
    if (interactionContext) {
        const NaturalFormattingContext &captured = interactionContext->naturalFormattingContext;
        before = captured.surroundingTextBeforeCursor;
        selected = captured.selectedText;
        after = captured.surroundingTextAfterCursor;
    }
    TovalitDebugLogger::log(
        QStringLiteral("insert.start"),
        [trusted, input, liveSelection, liveValue, before, selected, after]() -> QString {
            return QStringLiteral("trusted=") + flag(trusted) + QStringLiteral(" | input=") +
                   preview(input) + QStringLiteral(" | liveSelection=") +
                   TovalitDebugLogger::describe(liveSelection) + QStringLiteral(" | liveValue=") +
                   preview(liveValue) + QStringLiteral(" | capturedBefore=") +
                   preview(before, capturedPreviewLimit) + QStringLiteral(" | capturedSelected=") +
                   preview(selected, capturedPreviewLimit) + QStringLiteral(" | capturedAfter=") +
                   preview(after, capturedPreviewLimit);
        });
}

void logPrepare(PreparationSource source, QString text,
                std::optional<AccessibilityRange> effectiveSelection, bool expanded) {
    TovalitDebugLogger::log(QStringLiteral("insert.prepare"),
                            [source, text, effectiveSelection, expanded]() -> QString {
                                return QStringLiteral("source=") + rawValue(source) +
                                       QStringLiteral(" | effectiveText=") + preview(text) +
                                       QStringLiteral(" | effectiveSelection=") +
                                       TovalitDebugLogger::describe(effectiveSelection) +
                                       QStringLiteral(" | expanded=") + flag(expanded);
                            });
}

void logVerified(QString expected) {
    TovalitDebugLogger::log(QStringLiteral("insert.verify"), [expected]() -> QString {
        return QStringLiteral("paste-verified | expected=") + preview(expected);
    });
}

void logObservedChange(QString current, QString expected) {
    TovalitDebugLogger::log(QStringLiteral("insert.observe"), [current, expected]() -> QString {
        return QStringLiteral("post-paste changed | current=") + preview(current) +
               QStringLiteral(" | expected=") + preview(expected);
    });
}

void logDirectWrite(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.direct"), message);
}

void logUnconfirmedDirectWrite(std::optional<QString> current, QString expected) {
    TovalitDebugLogger::log(QStringLiteral("insert.direct"), [current, expected]() -> QString {
        return QStringLiteral("unconfirmed | current=") + preview(current) +
               QStringLiteral(" | expected=") + preview(expected);
    });
}

void logPasteUnreachable(std::optional<qint32> focused, std::optional<qint32> activeX) {
    TovalitDebugLogger::log(QStringLiteral("insert.paste"), [focused, activeX]() -> QString {
        return QStringLiteral("not-sent | reason=wayland-window | focusedPid=") + pidText(focused) +
               QStringLiteral(" | xActivePid=") + pidText(activeX);
    });
}

// When the keys went out: the desktop's part of a paste begins there.
void logKeys(bool pressed, bool onDesktopKeyboard, PasteKeys keys) {
    TovalitDebugLogger::log(
        QStringLiteral("insert.keys"),
        QStringLiteral("sent=") + flag(pressed) + QStringLiteral(" | keys=") + pasteKeysText(keys) +
            QStringLiteral(" | via=") +
            (onDesktopKeyboard ? QStringLiteral("desktop-keyboard") : QStringLiteral("x-server")));
}

// Emacs scrolls on Ctrl+V; the program in front is pasted into on its own
// keys.
PasteKeys pasteKeysFor(const std::optional<ActiveInteractionContext> &interaction) {
    if (!interaction)
        return PasteKeys::controlV;
    return pasteKeysOf({interaction->bundleID, interaction->appName});
}

// The program in front where no key of ours pastes at its caret.
std::optional<ProgramPaste>
programTakingNoKeys(const std::optional<ActiveInteractionContext> &interaction) {
    if (!interaction)
        return std::nullopt;
    const std::optional<ProgramPaste> program =
        programPasteNamed({interaction->bundleID, interaction->appName});
    if (!program || !program->takesNoKeys)
        return std::nullopt;
    return program;
}

QString takesNoKeysNotice(const ProgramPaste &program) {
    return QStringLiteral("%1 中没有能始终粘贴到光标处的按键，未粘贴；文本已复制到剪贴板，"
                          "请在 %1 中用 %2 粘贴")
        .arg(program.name, program.ownPaste);
}

void logHeadStart(QString text) {
    TovalitDebugLogger::log(QStringLiteral("insert.pasteboard"), [text]() -> QString {
        return QStringLiteral("head-start | text=") + preview(text);
    });
}

void logUnwidened(QString text) {
    TovalitDebugLogger::log(QStringLiteral("insert.prepare"), [text]() -> QString {
        return QStringLiteral("unwidened | reason=select-range-failed | effectiveText=") +
               preview(text);
    });
}

void logObserved(const QString &message) {
    TovalitDebugLogger::log(QStringLiteral("insert.observe"), message);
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

TerminalPaste::Target terminalTarget(const Terminal &terminal,
                                     const std::optional<FocusedInputContext> &screen,
                                     const std::optional<ActiveInteractionContext> &interaction,
                                     std::optional<qint32> activeXWindowProcess,
                                     PasteVerdict::LateReport onLateResult) {
    return TerminalPaste::Target{terminal, screen, interaction, activeXWindowProcess,
                                 std::move(onLateResult)};
}

QCoro::Task<std::optional<QString>> pastedValueIn(std::shared_ptr<AccessibilityClient> client,
                                                  QString text, FocusedInputContext context) {
    return client->thread().run(
        [text, context] { return FocusedInputFieldOperations::pastedValue(text, context); });
}

// A program that takes the paste late pastes it some tens of milliseconds
// after it read it: the field is read a few times before the paste counts
// as taken and not seen.
QCoro::Task<InsertionResult> fieldAfterLateTake(std::shared_ptr<AccessibilityClient> client,
                                                QString text, FocusedInputContext context,
                                                Sleeper sleeper) {
    for (int read = 0; read < FocusedInputInsertionService::postPasteReads; ++read) {
        co_await sleeper(FocusedInputInsertionService::postPasteReadInterval, CancelToken());
        std::optional<QString> shown;
        try {
            shown = co_await pastedValueIn(client, text, context);
        } catch (const std::exception &) {
        }
        if (shown)
            co_return InsertionResult::pastedFromClipboard;
    }
    co_return InsertionResult::pastedNeedsAttention;
}

PasteVerdict::LateLook fieldLook(std::shared_ptr<AccessibilityClient> client, QString text,
                                 std::optional<FocusedInputContext> context, Sleeper sleeper) {
    if (!context)
        return {};
    return [client, text, context = *context, sleeper] {
        return fieldAfterLateTake(client, text, context, sleeper);
    };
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
    , m_desktopKeyboard(std::move(desktopKeyboard), m_accessibility, m_pasteboard, m_sleeper)
    , m_terminals(TerminalPaste::Platform{m_accessibility, m_pasteboard,
                                          std::move(primarySelection), m_keySender,
                                          &m_desktopKeyboard, m_sleeper, m_clock, m_displaySession,
                                          m_windowSystem, std::move(pseudoTerminals)})
    , m_drawnEditors(m_accessibility, m_sleeper)
    , m_watchContext(std::make_unique<QObject>()) {}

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
    if (text.isEmpty())
        co_return InsertionResult::copiedToClipboard;
    const AsyncMutex::Guard oneAtATime = co_await m_insertions.lock();
    m_notice.reset();
    ++m_late->insertions;

    const FoundField found = co_await findField(interactionContext);
    Delivery delivery = newDelivery(text, found, interactionContext, onObservedEditEvent);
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
        logResult(QStringLiteral("result=insertedDirectly | reason=empty-effective-text"));
        co_return InsertionResult::insertedDirectly;
    }

    // The user pastes it themselves; nothing of theirs is kept.
    if (const std::optional<ProgramPaste> keyless = programTakingNoKeys(interactionContext)) {
        m_notice = takesNoKeysNotice(*keyless);
        co_return leaveForUser(delivery, QStringLiteral("program-takes-no-paste-keys"),
                               headStart.get());
    }
    if (!found.trusted)
        co_return leaveForUser(delivery, QStringLiteral("accessibility-untrusted"),
                               headStart.get());

    if (widened && delivery.effective) {
        const bool written = co_await directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-expanded-replacement"),
                QStringLiteral("result=insertedDirectly | path=direct-expanded"), std::nullopt);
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
    QCoro::Task<FocusedInputContext> search = focusedInputContextWithRetries(
        processIdentifier, liveContextAttempts, liveContextRetryDelay, lookAgainFor);
    found.activeXWindowProcess = activeXWindowProcessInWaylandSession();
    try {
        found.live = co_await std::move(search);
    } catch (const std::exception &error) {
        failure = describeException(error);
    }
    if (failure)
        logLiveContextUnavailable(processIdentifier, *failure);
    if (!found.live && processIdentifier)
        found.unplaced = co_await unplacedSelectionField(*processIdentifier);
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
    logStart(found.trusted, text, found.live, interactionContext);
    logPrepare(prepared.source, delivery.text, rangeOf(delivery.effective),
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

InsertionResult FocusedInputInsertionService::leaveForUser(const Delivery &delivery,
                                                           const QString &reason,
                                                           ClipboardHeadStart *headStart) {
    const bool copiedSince = headStart && !headStart->stands();
    // The text left is the user's now: nothing gives theirs back over it.
    if (headStart)
        headStart->takeOver();
    const std::optional<InsertionResult> left =
        delivery.verdict.leftForUser(m_pasteboard, delivery.text, reason, copiedSince);
    if (!left)
        throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::pasteboardWriteFailed);
    return *left;
}

QCoro::Task<bool>
FocusedInputInsertionService::keysReachField(Delivery &delivery,
                                             std::optional<qint32> activeXWindow) {
    std::optional<qint32> contextProcess;
    if (delivery.interactionContext)
        contextProcess = delivery.interactionContext->processIdentifier;
    const bool reachable =
        co_await pasteReachesFocusedWindow(delivery.effective, contextProcess, activeXWindow);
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
        const bool written = co_await directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-pasteboard-write-failure"),
                QStringLiteral("result=insertedDirectly | path=direct-after-write-failure"),
                std::nullopt);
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
        snapshot = co_await capturePasteboardSnapshot();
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
    if (text.isEmpty() || !m_displaySession.wayland || !m_desktopKeyboard.isLent())
        co_return std::unique_ptr<ClipboardHeadStart>();
    // An insertion under way keeps the clipboard until its paste is out.
    const AsyncMutex::Guard oneAtATime = co_await m_insertions.lock();
    m_notice.reset();
    const PasteboardSnapshot snapshot = co_await capturePasteboardSnapshot();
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
    logHeadStart(text);
    co_return std::make_unique<ClipboardHeadStart>(std::move(ahead), text);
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
    const bool shown = co_await selectionShown(effective->selectedRange, effective->element);
    if (shown)
        co_return std::nullopt;
    const bool written = co_await directInsert(delivery.text, effective);
    if (written)
        co_return finishDirectWrite(
            delivery, QStringLiteral("directInsert-after-select-range-failed"),
            QStringLiteral("result=insertedDirectly | path=direct-after-select-range-failed"),
            std::nullopt);
    if (!unwiden(delivery)) {
        co_return delivery.verdict.failed(QStringLiteral("select-range-failed"));
    }
    // A selection the editor shows late must not take the words the
    // unwidened text leaves in place.
    co_await setSelectedRange(live->selectedRange, live->element);
    co_return std::nullopt;
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::pasteAndConfirm(Delivery delivery) {
    const std::optional<FocusedInputContext> &effective = delivery.effective;

    if (const std::optional<InsertionResult> ended = co_await selectWidenedRange(delivery))
        co_return *ended;
    // What an editor that draws its text itself shows is read while the
    // selection settles, not after: the keys wait for no more than both.
    QCoro::Task<std::optional<DrawnEditorPaste::Before>> drawnBefore =
        m_drawnEditors.before(effective);
    co_await m_sleeper(pasteKeyDelay, m_lifetime);
    delivery.drawnBefore = co_await std::move(drawnBefore);
    if (!m_lifetime.isCancelled() && !targetStillInFront(delivery)) {
        m_notice = focusMovedNotice();
        co_return delivery.verdict.failed(QStringLiteral("focus-moved"));
    }
    bool pasted = false;
    if (!m_lifetime.isCancelled()) {
        const std::optional<qint32> target = co_await pasteTarget(delivery);
        delivery.verdict.keysGoOut(m_pasteboard, target, delivery.onDesktopKeyboard);
        delivery.verdict.correctLateTakes(
            lateReport(), fieldLook(m_accessibility, delivery.text, effective, m_sleeper));
        pasted = co_await pressPasteShortcut(delivery.onDesktopKeyboard,
                                             pasteKeysFor(delivery.interactionContext));
        if (pasted)
            delivery.verdict.keysSent();
    }
    if (!pasted) {
        const bool written = co_await directInsert(delivery.text, effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-paste-shortcut-failure"),
                QStringLiteral(
                    "result=insertedDirectly | path=direct-after-paste-shortcut-failure"),
                std::nullopt);
        co_return delivery.verdict.failed(QStringLiteral("paste-shortcut-failed"));
    }

    if (!effective && delivery.unplaced) {
        co_await m_sleeper(pasteSettleDelay, CancelToken());
        delivery.effective = co_await replacedUnplacedSelection(
            delivery.text, *delivery.unplaced, delivery.interactionContext->processIdentifier);
        if (delivery.effective)
            co_return finishVerifiedPaste(delivery, FocusedInputFieldOperations::expectedValue(
                                                        delivery.text, *delivery.effective));
    }
    if (!delivery.effective)
        co_return co_await finishUncheckedPaste(
            std::move(delivery),
            QStringLiteral("result=pastedNeedsAttention | reason=no-effective-context"),
            std::nullopt);

    co_await m_sleeper(pasteSettleDelay, CancelToken());
    const QString expected = FocusedInputFieldOperations::expectedValue(delivery.text, *effective);
    const std::optional<QString> shown = co_await pasteVerified(delivery.text, *effective);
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
    logUnwidened(delivery.text);
    return true;
}

QCoro::Task<std::optional<FocusedInputContext>>
FocusedInputInsertionService::replacedUnplacedSelection(QString text, UnplacedSelectionField field,
                                                        qint32 processID) {
    // A browser shows a paste over many paragraphs late, and passes through
    // other texts on the way: the editor is read until the paste shows or
    // its text holds still on something else.
    std::optional<QString> last;
    int stillReads = 0;
    for (int read = 0; read < latePasteReads && stillReads < changeSettledReads; ++read) {
        if (read > 0)
            co_await m_sleeper(postPasteReadInterval, CancelToken());
        const FocusedInputFieldOperations::SelectionPaste paste =
            co_await pasteOverUnplacedSelection(text, field);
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
                preview(last));
    co_return std::nullopt;
}

QCoro::Task<std::optional<FocusedInputContext>>
FocusedInputInsertionService::pastedBeforeFreshCaret(qint32 processID, QString text) {
    return m_accessibility->thread().run([client = m_accessibility, processID, text] {
        return FocusedInputFieldOperations::pastedBeforeFreshCaret(*client, processID, text);
    });
}

QCoro::Task<std::optional<UnplacedSelectionField>>
FocusedInputInsertionService::unplacedSelectionField(qint32 processID) {
    return m_accessibility->thread().run([client = m_accessibility, processID] {
        return FocusedInputElementSearch::unplacedSelectionField(*client, processID);
    });
}

QCoro::Task<FocusedInputFieldOperations::SelectionPaste>
FocusedInputInsertionService::pasteOverUnplacedSelection(QString text,
                                                         UnplacedSelectionField field) {
    return m_accessibility->thread().run([text, field] {
        return FocusedInputFieldOperations::pasteOverUnplacedSelection(text, field);
    });
}

bool FocusedInputInsertionService::targetStillInFront(const Delivery &delivery) const {
    std::optional<qint32> meantFor;
    if (delivery.interactionContext)
        meantFor = delivery.interactionContext->processIdentifier;
    return tovalit::targetStillInFront(m_windowSystem.get(), m_displaySession, meantFor,
                                       QStringLiteral("insert.pasteboard"));
}

std::optional<qint32> FocusedInputInsertionService::activeXWindowProcessInWaylandSession() {
    if (!m_displaySession.wayland || !m_windowSystem)
        return std::nullopt;
    if (const auto active = m_windowSystem->frontmostApplication())
        return active->processIdentifier;
    return std::nullopt;
}

QCoro::Task<bool> FocusedInputInsertionService::pasteReachesFocusedWindow(
    std::optional<FocusedInputContext> effective, std::optional<qint32> contextProcess,
    std::optional<qint32> activeXWindowProcess) {
    if (!m_displaySession.wayland)
        co_return true;
    std::optional<qint32> focused;
    if (effective)
        focused = co_await processIdentifier(effective->element);
    if (!focused)
        focused = contextProcess;
    const bool reaches = m_displaySession.xServerKnowsFocusedWindow(activeXWindowProcess, focused);
    if (!reaches)
        logPasteUnreachable(focused, activeXWindowProcess);
    co_return reaches;
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::deliverWithoutPaste(Delivery delivery, bool directWriteTried,
                                                  ClipboardHeadStart *headStart) {
    if (!directWriteTried) {
        const bool written = co_await directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-wayland-window"),
                QStringLiteral("result=insertedDirectly | path=direct-wayland-window"),
                std::nullopt);
    }
    // No paste reaches the window: the user pastes it, and nothing of
    // theirs comes back over it.
    co_return leaveForUser(delivery, QStringLiteral("wayland-window-no-paste"), headStart);
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::confirmUnverifiedPaste(Delivery delivery, QString expected) {
    const FocusedInputContext effective = *delivery.effective;
    const PostPasteObservationState state = co_await inspectPostPasteObservationState(effective);
    using Kind = PostPasteObservationState::Kind;

    if (state.kind == Kind::changed)
        co_return co_await changedAfterPaste(std::move(delivery), expected, state.value);

    if (state.kind == Kind::unreadable) {
        logObserved(QStringLiteral("post-paste unreadable"));
        co_return co_await finishUncheckedPaste(
            std::move(delivery), QStringLiteral("result=pastedNeedsAttention | path=unreadable"),
            expected);
    }

    logObserved(QStringLiteral("post-paste unchanged"));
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
        untouched = co_await contextStillMatchesOriginalState(effective);
    } catch (const std::exception &) {
    }
    if (untouched) {
        const bool written = co_await directInsert(delivery.text, effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-unchanged-paste"),
                QStringLiteral("result=insertedDirectly | path=direct-after-unchanged-paste"),
                expected);
    }
    if (!delivery.onDesktopKeyboard) {
        const std::optional<InsertionResult> late = co_await latePaste(delivery, expected);
        if (late)
            co_return *late;
    }
    co_return delivery.verdict.notTaken(QStringLiteral("exhausted"));
}

QCoro::Task<InsertionResult> FocusedInputInsertionService::changedAfterPaste(Delivery delivery,
                                                                             QString expected,
                                                                             QString changed) {
    const FocusedInputContext effective = *delivery.effective;
    const std::optional<QString> shown =
        co_await shownAsExpected(changed, delivery.text, effective);
    if (shown)
        co_return finishVerifiedPaste(delivery, *shown);
    logObservedChange(changed, expected);
    if (FocusedInputFieldOperations::sameButForFinalBreak(changed, expected))
        co_return finishChangedPaste(delivery, changed);
    // A change the program made before it took the paste is not the
    // paste: the field is left as it is, and the text on the clipboard.
    if (delivery.verdict.tells()) {
        const bool taken = co_await delivery.verdict.taken();
        if (!taken)
            co_return delivery.verdict.notTaken(QStringLiteral("paste-not-taken"));
    }
    // A field that kept only part of the paste cuts or filters a write of
    // its whole text the same way: none is sent.
    if (FocusedInputFieldOperations::holdsPaste(changed, delivery.text, effective)) {
        const bool written = co_await directInsert(delivery.text, effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-unexpected-paste-content"),
                QStringLiteral(
                    "result=insertedDirectly | path=direct-after-unexpected-paste-content"),
                expected);
    }
    co_return co_await settledChange(std::move(delivery), expected, changed);
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::finishUncheckedPaste(Delivery delivery, QString resultLine,
                                                   std::optional<QString> observedValue) {
    if (!delivery.verdict.tells()) {
        // Nothing tells whether the paste went anywhere: without a field
        // the text stays on the clipboard for the user.
        if (!delivery.effective)
            co_return delivery.verdict.kept(InsertionResult::pastedNeedsAttention, resultLine);
        co_return finishPaste(delivery, InsertionResult::pastedNeedsAttention, resultLine,
                              observedValue.value_or(QString()));
    }
    const bool taken = co_await delivery.verdict.taken();
    if (!taken)
        co_return delivery.verdict.notTaken(QStringLiteral("paste-not-taken"));
    // A busy browser tells nothing of a code editor's input box for a
    // while; the lines the editor draws around it may show the paste.
    if (delivery.effective) {
        if (const auto drawn = co_await pasteInEditorAroundBox(delivery))
            co_return *drawn;
    }
    const InsertionResult reported =
        delivery.verdict.landedAndTaken(InsertionResult::pastedNeedsAttention, resultLine);
    if (delivery.effective && observedValue)
        startCorrectionObservationIfNeeded(*delivery.effective, delivery.text, observedValue,
                                           delivery.interactionContext,
                                           delivery.onObservedEditEvent);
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
        untouched = co_await contextStillMatchesOriginalState(*delivery.effective);
    } catch (const std::exception &) {
    }
    if (untouched) {
        const bool written = co_await directInsert(delivery.text, delivery.effective);
        if (written)
            co_return finishDirectWrite(
                delivery, QStringLiteral("directInsert-after-unchanged-paste"),
                QStringLiteral("result=insertedDirectly | path=direct-after-unchanged-paste"),
                expected);
    }
    co_return delivery.verdict.notTaken(QStringLiteral("paste-not-taken"));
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
    const bool readOnlyField = co_await readOnly(delivery.effective->element);
    if (readOnlyField)
        co_return delivery.verdict.failed(QStringLiteral("read-only-field"));
    co_return finishPaste(delivery, InsertionResult::pastedNeedsAttention,
                          QStringLiteral("result=pastedNeedsAttention | path=taken-unseen"),
                          expected);
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::pasteInNewlyFocusedField(Delivery delivery) {
    std::optional<qint32> processID = co_await processIdentifier(delivery.effective->element);
    if (!processID && delivery.interactionContext)
        processID = delivery.interactionContext->processIdentifier;
    if (!processID)
        co_return std::nullopt;
    const std::optional<FocusedInputContext> now = co_await focusedFieldOf(*processID);
    if (!now || now->element->identity() == delivery.effective->element->identity())
        co_return std::nullopt;
    if (!endsAtCaretOnce(delivery.text, *now))
        co_return std::nullopt;
    logObserved(QStringLiteral("paste shown in the field the focus moved to"));
    delivery.effective = now;
    co_return finishPaste(delivery, InsertionResult::pastedFromClipboard,
                          QStringLiteral("result=pastedFromClipboard | path=focus-moved"),
                          now->currentValue);
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::pasteInEditorAroundBox(Delivery delivery) {
    const std::optional<QString> document =
        co_await m_drawnEditors.holding(delivery.effective->element, delivery.text);
    // Twice or more, it may have stood there before.
    const QString sought = DrawnEditorDocument::runTogether(delivery.text);
    if (!document || document->count(sought) != 1) {
        logObserved(QStringLiteral("editor around the input box without the paste once | text=") +
                    preview(document, capturedPreviewLimit));
        co_return std::nullopt;
    }
    logObserved(QStringLiteral("paste shown in the editor around the input box"));
    // The box itself stays empty: there is nothing of it to watch.
    co_return delivery.verdict.landed(
        InsertionResult::pastedFromClipboard,
        QStringLiteral("result=pastedFromClipboard | path=editor-document"));
}

QCoro::Task<std::optional<FocusedInputContext>>
FocusedInputInsertionService::focusedFieldOf(qint32 processID) {
    try {
        co_return co_await focusedInputContext(processID);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<qint32>> FocusedInputInsertionService::pasteTarget(Delivery delivery) {
    if (delivery.effective) {
        if (const std::optional<qint32> owner =
                co_await processIdentifier(delivery.effective->element))
            co_return owner;
    }
    if (delivery.interactionContext && delivery.interactionContext->processIdentifier > 0)
        co_return delivery.interactionContext->processIdentifier;
    if (m_windowSystem) {
        if (const auto front = m_windowSystem->frontmostApplication())
            co_return front->processIdentifier;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::latePaste(Delivery delivery, QString expected) {
    // A field whose text takes no write of its own (a web page's rich-text
    // editor) has the paste as its only road, and a browser shows a paste
    // over thousands of paragraphs a second or more after the keys: the
    // field is watched that much longer before the paste counts as lost,
    // with the user's clipboard.
    const AccessibilityElementRef element = delivery.effective->element;
    const bool settable = co_await valueSettable(element);
    if (settable)
        co_return std::nullopt;
    const std::optional<InsertionResult> late = co_await watchForPaste(delivery, expected);
    co_return late;
}

QCoro::Task<std::optional<InsertionResult>>
FocusedInputInsertionService::watchForPaste(Delivery delivery, QString expected) {
    const FocusedInputContext effective = *delivery.effective;
    const std::optional<qint32> processID = co_await processIdentifier(effective.element);
    for (int read = 0; read < latePasteReads; ++read) {
        co_await m_sleeper(postPasteReadInterval, CancelToken());
        const std::optional<QString> value =
            co_await observedStringValue(effective.element, processID);
        if (FocusedInputFieldOperations::postPasteObservationState(effective.currentValue, value)
                .kind == PostPasteObservationState::Kind::changed) {
            const std::optional<QString> shown =
                co_await shownAsExpected(*value, delivery.text, effective);
            if (shown)
                co_return finishVerifiedPaste(delivery, *shown);
            logObservedChange(*value, expected);
            if (FocusedInputFieldOperations::sameButForFinalBreak(*value, expected))
                co_return finishChangedPaste(delivery, *value);
            co_return co_await settledChange(std::move(delivery), expected, *value);
        }
    }
    co_return std::nullopt;
}

QCoro::Task<InsertionResult>
FocusedInputInsertionService::settledChange(Delivery delivery, QString expected, QString changed) {
    const FocusedInputContext effective = *delivery.effective;
    const QString first = changed;
    const SettledField settled = co_await readUntilSettled(delivery.text, effective, changed);
    if (settled.verified)
        co_return finishVerifiedPaste(delivery, *settled.verified);
    changed = settled.value;
    if (changed != first)
        logObservedChange(changed, expected);
    if (FocusedInputFieldOperations::holdsPaste(changed, delivery.text, effective))
        co_return finishChangedPaste(delivery, changed);
    // A code editor empties its input box again, its text selected there
    // gone with it: the paste is in the lines it draws.
    if (const auto drawn = co_await pasteInEditorAroundBox(delivery))
        co_return *drawn;
    // A field still changing, or gone unreadable, tells nothing of the
    // paste: unconfirmed, the text stays on the clipboard.
    if (!settled.still)
        co_return delivery.verdict.kept(
            InsertionResult::pastedNeedsAttention,
            QStringLiteral("result=pastedNeedsAttention | path=changed-unsettled"));
    // Only part of the text went in: the whole of it stays on the
    // clipboard, over the user's, as for a paste that failed.
    co_return delivery.verdict.partlyIn(QStringLiteral("changed"));
}

QCoro::Task<FocusedInputInsertionService::SettledField>
FocusedInputInsertionService::readUntilSettled(QString text, FocusedInputContext effective,
                                               QString changed) {
    // A browser's editor passes through other texts while it applies a
    // paste (the blocks taken out, then the text put in and the blocks on
    // either side joined), and a busy one shows such a text for a second
    // or more: a change that is not the expected text is read again until
    // it is, or until it has held still for longer than that, before it
    // counts as the page's own reshaping of the paste. Waits measure both
    // what was slept and the clock, so that neither a busy machine's slow
    // reads nor a clock that stands still stretch them.
    const std::optional<qint32> processID = co_await processIdentifier(effective.element);
    const double started = m_clock();
    double slept = 0;
    double stillSinceSlept = 0;
    double stillSince = started;
    SettledField field{changed, false, std::nullopt};
    while (qMax(slept, m_clock() - started) < changeSettleLimit) {
        co_await m_sleeper(postPasteReadInterval, CancelToken());
        slept += postPasteReadInterval;
        const std::optional<QString> value =
            co_await observedStringValue(effective.element, processID);
        if (!value)
            co_return field;
        field.verified = co_await shownAsExpected(*value, text, effective);
        if (field.verified)
            co_return field;
        if (FocusedInputFieldOperations::comparedText(*value) !=
            FocusedInputFieldOperations::comparedText(field.value)) {
            field.value = *value;
            stillSinceSlept = slept;
            stillSince = m_clock();
            continue;
        }
        field.value = *value;
        if (qMax(slept - stillSinceSlept, m_clock() - stillSince) >= changeSettledFor) {
            field.still = true;
            co_return field;
        }
    }
    co_return field;
}

InsertionResult FocusedInputInsertionService::finishChangedPaste(const Delivery &delivery,
                                                                 const QString &observed) {
    return finishPaste(delivery, InsertionResult::pastedFromClipboard,
                       QStringLiteral("result=pastedFromClipboard | path=changed"), observed);
}

InsertionResult
FocusedInputInsertionService::finishDirectWrite(const Delivery &delivery, const QString &path,
                                                const QString &resultLine,
                                                const std::optional<QString> &observedValue) {
    logPath(path);
    const InsertionResult result = delivery.verdict.writtenDirectly(resultLine);
    startCorrectionObservationIfNeeded(*delivery.effective, delivery.text, observedValue,
                                       delivery.interactionContext, delivery.onObservedEditEvent);
    return result;
}

InsertionResult FocusedInputInsertionService::finishPaste(const Delivery &delivery,
                                                          InsertionResult result,
                                                          const QString &resultLine,
                                                          const QString &observedValue) {
    const InsertionResult reported = delivery.verdict.landed(result, resultLine);
    startCorrectionObservationIfNeeded(*delivery.effective, delivery.text, observedValue,
                                       delivery.interactionContext, delivery.onObservedEditEvent);
    return reported;
}

// --- The focused input -------------------------------------------------------

QCoro::Task<FocusedInputContext> FocusedInputInsertionService::focusedInputContextWithRetries(
    std::optional<qint32> expectedProcessID, int maxAttempts, double retryDelay,
    double lookAgainFor) {
    std::exception_ptr lastError;
    const double started = m_clock();
    // The waits between the reads count too: a clock that does not move
    // while we sleep (a stand-in, a suspended machine) still ends the look.
    double slept = 0;
    for (int attempt = 1;; ++attempt) {
        std::optional<FocusedInputContext> context;
        try {
            context = co_await focusedInputContext(expectedProcessID);
        } catch (const FocusedInputInsertionError &) {
            lastError = std::current_exception();
        }
        if (context) {
            if (attempt >= 2)
                logResolved(expectedProcessID, attempt);
            co_return std::move(*context);
        }
        if (attempt >= maxAttempts && qMax(m_clock() - started, slept) >= lookAgainFor)
            break;
        // Asking again costs the stop its time and tells nothing new.
        if (attempt == 1 && expectedProcessID) {
            // Awaited alone: GCC 12 mishandles the temporaries of a call
            // awaited inside a wider expression.
            const bool nothingShown = co_await m_terminals.showsNoScreen(*expectedProcessID);
            if (nothingShown)
                break;
        }
        // An editor that says it holds a selection it cannot place was
        // found: nothing to wait for.
        if (attempt == maxAttempts && expectedProcessID) {
            const std::optional<UnplacedSelectionField> unplaced =
                co_await unplacedSelectionField(*expectedProcessID);
            if (unplaced)
                break;
        }
        co_await m_sleeper(qMax(retryDelay, 0.0), CancelToken());
        slept += qMax(retryDelay, 0.0);
    }
    co_await logSearchFailure(expectedProcessID);
    if (lastError)
        std::rethrow_exception(lastError);
    throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::focusedElementUnavailable);
}

QCoro::Task<FocusedInputContext>
FocusedInputInsertionService::focusedInputContext(std::optional<qint32> expectedProcessID) {
    return m_accessibility->thread().run([client = m_accessibility, expectedProcessID] {
        return FocusedInputElementSearch::focusedInputContext(*client, expectedProcessID);
    });
}

QCoro::Task<void>
FocusedInputInsertionService::logSearchFailure(std::optional<qint32> expectedProcessID) {
    return m_accessibility->thread().run([client = m_accessibility, expectedProcessID] {
        FocusedInputElementSearch::logSearchFailure(*client, expectedProcessID);
    });
}

QCoro::Task<bool> FocusedInputInsertionService::setSelectedRange(AccessibilityRange range,
                                                                 AccessibilityElementRef on) {
    return m_accessibility->thread().run(
        [range, on] { return FocusedInputFieldOperations::setSelectedRange(range, *on); });
}

QCoro::Task<AccessibilityRange>
FocusedInputInsertionService::selectedRange(AccessibilityElementRef of) {
    return m_accessibility->thread().run(
        [of] { return FocusedInputElementSearch::selectedRange(*of); });
}

QCoro::Task<bool> FocusedInputInsertionService::selectionShown(AccessibilityRange range,
                                                               AccessibilityElementRef on) {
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

QCoro::Task<std::optional<QString>>
FocusedInputInsertionService::pastedValue(QString text, FocusedInputContext context) {
    return m_accessibility->thread().run(
        [text, context] { return FocusedInputFieldOperations::pastedValue(text, context); });
}

QCoro::Task<std::optional<QString>>
FocusedInputInsertionService::observedStringValue(AccessibilityElementRef element,
                                                  std::optional<qint32> processID) {
    return m_accessibility->thread().run([client = m_accessibility, element, processID] {
        return FocusedInputFieldOperations::observedStringValue(*client, *element, processID);
    });
}

QCoro::Task<std::optional<QString>>
FocusedInputInsertionService::pasteVerified(QString text, FocusedInputContext context) {
    // A read that fails counts as a paste not seen.
    try {
        co_return co_await pastedValue(std::move(text), std::move(context));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>>
FocusedInputInsertionService::shownAsExpected(QString value, QString text,
                                              FocusedInputContext context) {
    // A browser applying a large paste shows it between the check and the
    // read after it: what then reads as expected is checked again, caret
    // and all, rather than reported as an unexplained change.
    if (!FocusedInputFieldOperations::mayShowPaste(value, text, context))
        co_return std::nullopt;
    co_return co_await pasteVerified(std::move(text), std::move(context));
}

InsertionResult FocusedInputInsertionService::finishVerifiedPaste(const Delivery &delivery,
                                                                  const QString &shown) {
    logVerified(shown);
    return finishPaste(delivery, InsertionResult::pastedFromClipboard,
                       QStringLiteral("result=pastedFromClipboard | path=verified"), shown);
}

InsertionResult FocusedInputInsertionService::finishDrawnPaste(const Delivery &delivery,
                                                               const QString &drawn) {
    logVerified(drawn);
    // The box itself stays empty: there is nothing of it to watch.
    return delivery.verdict.landed(InsertionResult::pastedFromClipboard,
                                   QStringLiteral("result=pastedFromClipboard | path=verified"));
}

QCoro::Task<bool> FocusedInputInsertionService::readOnly(AccessibilityElementRef element) {
    // Only what the field says of itself: a page's hidden input box takes
    // no write of its whole text, and still pastes.
    return m_accessibility->thread().run([element] {
        return accessibilityValueAs<QString>(element->attributeValue(ax::readOnly)) ==
               QStringLiteral("true");
    });
}

QCoro::Task<bool> FocusedInputInsertionService::valueSettable(AccessibilityElementRef element) {
    return m_accessibility->thread().run(
        [element] { return element->isAttributeSettable(ax::value); });
}

QCoro::Task<std::optional<qint32>>
FocusedInputInsertionService::processIdentifier(AccessibilityElementRef element) {
    return m_accessibility->thread().run(
        [element] { return FocusedInputFieldOperations::processIdentifier(*element); });
}

QCoro::Task<PostPasteObservationState>
FocusedInputInsertionService::inspectPostPasteObservationState(FocusedInputContext context) {
    const std::optional<qint32> processID = co_await processIdentifier(context.element);
    PostPasteObservationState state;
    for (int read = 1; read <= postPasteReads; ++read) {
        if (read > 1)
            co_await m_sleeper(postPasteReadInterval, CancelToken());
        const std::optional<QString> value =
            co_await observedStringValue(context.element, processID);
        state = FocusedInputFieldOperations::postPasteObservationState(context.currentValue, value);
        if (state.kind == PostPasteObservationState::Kind::changed)
            break;
    }
    co_return state;
}

QCoro::Task<bool>
FocusedInputInsertionService::contextStillMatchesOriginalState(FocusedInputContext context) {
    return m_accessibility->thread().run([context] {
        return FocusedInputFieldOperations::contextStillMatchesOriginalState(context);
    });
}

QCoro::Task<bool>
FocusedInputInsertionService::directInsert(QString text,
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
    const std::optional<qint32> processID = co_await processIdentifier(context->element);
    std::optional<QString> current;
    for (int read = 1; read <= reads; ++read) {
        if (read > 1)
            co_await m_sleeper(directWriteReadInterval, CancelToken());
        current = co_await observedStringValue(context->element, processID);
        if (current == write.value) {
            co_await placeCaretAfter(text, *context);
            co_return true;
        }
    }
    logUnconfirmedDirectWrite(current, write.value);
    co_return false;
}

QCoro::Task<FocusedInputFieldOperations::DirectWrite>
FocusedInputInsertionService::writeValue(QString text, FocusedInputContext context) {
    return m_accessibility->thread().run(
        [text, context] { return FocusedInputFieldOperations::writeValue(text, context); });
}

QCoro::Task<void> FocusedInputInsertionService::placeCaretAfter(QString text,
                                                                FocusedInputContext context) {
    return m_accessibility->thread().run(
        [text, context] { FocusedInputFieldOperations::placeCaretAfter(text, context); });
}

// --- Clipboard and keys ----------------------------------------------------------

QCoro::Task<PasteboardSnapshot> FocusedInputInsertionService::capturePasteboardSnapshot() {
    const QList<PasteboardItem> items = co_await m_pasteboard->pasteboardItems();
    // What the restore will not put back, and why.
    QStringList skipped;
    for (const PasteboardItem &item : items) {
        for (const PasteboardRepresentation &representation : item.representations) {
            if (!representation.data)
                skipped.append(representation.type + QStringLiteral(" (") +
                               (representation.missingReason.isEmpty()
                                    ? QStringLiteral("unreadable")
                                    : representation.missingReason) +
                               QLatin1Char(')'));
        }
    }
    if (!skipped.isEmpty())
        TovalitDebugLogger::log(QStringLiteral("insert.pasteboard"),
                                QStringLiteral("snapshot skipped=") +
                                    skipped.join(QStringLiteral(", ")));
    co_return PasteboardSnapshot(items);
}

void FocusedInputInsertionService::simulatePasteShortcut(PasteKeys keys) {
    if (!m_keySender->sendPasteKeys(keys))
        throw FocusedInputInsertionError(FocusedInputInsertionError::Kind::pasteSimulationFailed);
}

QCoro::Task<bool> FocusedInputInsertionService::pressPasteShortcut(bool onDesktopKeyboard,
                                                                   PasteKeys keys) {
    bool pressed = false;
    if (onDesktopKeyboard) {
        pressed = co_await m_desktopKeyboard.press(keys);
    } else {
        try {
            simulatePasteShortcut(keys);
            pressed = true;
        } catch (const FocusedInputInsertionError &) {
        }
    }
    logKeys(pressed, onDesktopKeyboard, keys);
    co_return pressed;
}

// --- Watching for corrections ----------------------------------------------------

void FocusedInputInsertionService::startCorrectionObservationIfNeeded(
    const FocusedInputContext &context, const QString &insertedText,
    const std::optional<QString> &observedInsertedValue,
    const std::optional<ActiveInteractionContext> &interactionContext,
    const ObservedInsertionEditCallback &onObservedEditEvent) {
    if (!onObservedEditEvent)
        return;
    CorrectionObservationContext observation;
    observation.sessionID = QUuid::createUuid();
    observation.element = context.element;
    observation.insertedText = insertedText;
    observation.insertedValue =
        observedInsertedValue ? *observedInsertedValue
                              : FocusedInputFieldOperations::expectedValue(insertedText, context);
    if (interactionContext) {
        observation.appName = interactionContext->appName;
        observation.windowTitle = interactionContext->naturalFormattingContext.windowTitle;
    }
    const CorrectionObservation::Timing timing{
        correctionObservationPollingInterval, correctionObservationIdleThreshold,
        correctionObservationMaxPollCount, correctionObservationNoChangeStopCount};
    // The watch ends with the service that started it, instead of reading
    // the field from the accessibility thread for up to half a minute more.
    spawn(
        m_watchContext.get(),
        [client = m_accessibility, sleeper = m_sleeper, clock = m_clock, observation, timing,
         onObservedEditEvent, stop = m_lifetime] {
            return CorrectionObservation::run(client, sleeper, clock, observation, timing,
                                              onObservedEditEvent, stop);
        },
        QStringLiteral("correction observation"));
}

} // namespace tovalit
