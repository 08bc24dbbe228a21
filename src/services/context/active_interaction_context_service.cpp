/*
 * Gathers what a dictation's output is fitted to: the application in front, the text around the
 * caret in its focused field, and screen text near the caret, all in one ActiveInteractionContext.
 * captureCurrentContext starts from the window system's frontmost application. On a Wayland
 * session it swaps that application for the accessibility bus's focus when the X server does not
 * know the focused window. It then reads the focused element on the accessibility thread, retrying
 * and waiting out drawn cursors, takes the screen capture artifacts and resolves the application's
 * prompt profile. Accessibility reads are submitted to the client's own thread and awaited; a
 * failed submission yields an empty result instead of an exception. activate later brings the
 * captured application back to the front.
 */
#include "services/context/active_interaction_context_service.h"

#include "platform/accessibility_client.h"
#include "platform/accessibility_thread.h"
#include "platform/window_system.h"
#include "services/context/application_prompt_profile.h"
#include "services/context/focused_element_reader.h"
#include "services/context/screen_text_capture.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_injection/program_paste_keys.h"
#include "support/regex.h"
#include "support/textkit.h"

namespace tovalit {

namespace {

// The parameter of normalizedBundleID with the same name shadows this constant inside that
// function, where the caller's name is used instead.
const QString fallbackAppName = QStringLiteral("Unknown App");

// LF, VT, FF and CR (0x0A to 0x0D), NEL, and the Unicode line and paragraph separators all end a
// line for normalizeOCRText.
bool isPlatformNewline(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x000A && u <= 0x000D) || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

std::function<FocusedElementContext()> readJob(std::shared_ptr<AccessibilityClient> client,
                                               qint32 processIdentifier) {
    // Capturing the shared_ptr by value keeps the client alive for as long as the job waits on, or
    // runs on, the accessibility thread.
    return [client = std::move(client), processIdentifier] {
        return FocusedElementReader::captureFocusedElementContext(*client, processIdentifier);
    };
}

std::function<std::optional<AccessibilityFocus>()>
accessibilityFocusJob(std::shared_ptr<AccessibilityClient> client) {
    return [client = std::move(client)] { return AccessibilityFocus::read(*client); };
}

QString pidText(std::optional<qint32> processIdentifier) {
    // A missing pid is logged as "<nil>", as when the window system reported no frontmost
    // application.
    return processIdentifier ? QString::number(*processIdentifier) : QStringLiteral("<nil>");
}

std::optional<qint32> processOf(const std::optional<RunningApplication> &application) {
    return application ? std::optional<qint32>(application->processIdentifier) : std::nullopt;
}

QString preview(const std::optional<QString> &text) {
    return TovalitDebugLogger::preview(text, ActiveInteractionContextService::logPreviewLimit);
}

// A read that found text near the caret, or at least the caret, or a field
// that holds nothing, is enough.
bool resolved(const FocusedElementContext &context) {
    return context.hasRichLocalTextContext() || context.caretRect.has_value() || context.emptyField;
}

// The log lines are built in plain functions: GCC 12 miscompiles capturing
// lambdas inside coroutine bodies.
void logCapture(const ActiveInteractionContext &context) {
    TovalitDebugLogger::log(QStringLiteral("capture"), [context]() -> QString {
        const NaturalFormattingContext &f = context.naturalFormattingContext;
        return QStringLiteral("app=") + context.appName + QStringLiteral(" | bundle=") +
               context.bundleID + QStringLiteral(" | pid=") +
               QString::number(context.processIdentifier) + QStringLiteral(" | profile=") +
               f.appProfileID + QStringLiteral(" | role=") + preview(f.focusedElementRole) +
               QStringLiteral(" | desc=") + preview(f.focusedElementDescription) +
               QStringLiteral(" | before=") + preview(f.surroundingTextBeforeCursor) +
               QStringLiteral(" | selected=") + preview(f.selectedText) +
               QStringLiteral(" | after=") + preview(f.surroundingTextAfterCursor) +
               QStringLiteral(" | caret=") + preview(f.caretRect) + QStringLiteral(" | window=") +
               preview(f.windowTitle) + QStringLiteral(" | caretOCR=") + preview(f.caretAreaOCR);
    });
}

void logNativeWindow(qint32 processIdentifier, std::optional<qint32> activeXWindowProcess) {
    TovalitDebugLogger::log(
        QStringLiteral("capture.app"), [processIdentifier, activeXWindowProcess]() -> QString {
            return QStringLiteral("from-accessibility pid=") + QString::number(processIdentifier) +
                   QStringLiteral(" | xActivePid=") + pidText(activeXWindowProcess);
        });
}

// The pieces are joined with no separators of their own, so callers pass them in: "resolved pid=",
// 4242, " | attempt=", 2 gives "resolved pid=4242 | attempt=2".
void logRetry(QString outcome, qint32 processIdentifier, QString attemptLabel, int attempt) {
    TovalitDebugLogger::log(QStringLiteral("capture.retry"),
                            [outcome, processIdentifier, attemptLabel, attempt]() -> QString {
                                return outcome + QString::number(processIdentifier) + attemptLabel +
                                       QString::number(attempt);
                            });
}

void logNotSearched(qint32 processIdentifier) {
    TovalitDebugLogger::log(QStringLiteral("capture.ax"), [processIdentifier]() -> QString {
        return QStringLiteral("not-searched | reason=program-takes-no-paste-keys | pid=") +
               QString::number(processIdentifier);
    });
}

} // namespace

ActiveInteractionContextService::ActiveInteractionContextService(
    std::shared_ptr<AccessibilityClient> accessibility, std::shared_ptr<WindowSystem> windowSystem,
    std::shared_ptr<ScreenTextCapture> screenText, Sleeper sleeper, DisplaySession displaySession)
    : m_accessibility(std::move(accessibility))
    , m_windowSystem(std::move(windowSystem))
    , m_screenText(std::move(screenText))
    , m_sleeper(std::move(sleeper))
    , m_displaySession(displaySession) {}

ActiveInteractionContextService::~ActiveInteractionContextService() = default;

QCoro::Task<std::optional<ActiveInteractionContext>>
ActiveInteractionContextService::captureCurrentContext() {
    std::optional<RunningApplication> application = m_windowSystem->frontmostApplication();
    // A native window of a Wayland session is known to the accessibility
    // bus alone; the X server then has no active window, or one of
    // another application.
    std::optional<QString> nativeWindowTitle;
    // Only a Wayland session consults the accessibility bus for the application; elsewhere the
    // window system's frontmost application stands.
    if (m_displaySession.wayland) {
        const std::optional<AccessibilityFocus> focus = co_await readAccessibilityFocus();
        if (focus && !m_displaySession.xServerKnowsFocusedWindow(processOf(application),
                                                                 focus->processIdentifier)) {
            logNativeWindow(focus->processIdentifier, processOf(application));
            // The override carries no bundle identifier, so normalizedBundleID below derives one
            // from the application name.
            application =
                RunningApplication{focus->processIdentifier, focus->applicationName, std::nullopt};
            // This title is only a fallback, used when the screen capture artifacts bring no
            // window title of their own.
            nativeWindowTitle =
                normalizeOCRText(focus->windowTitle, ScreenTextCapture::windowTitleLimit);
        }
    }
    // With no frontmost application and no override, nothing is captured at all.
    if (!application)
        co_return std::nullopt;
    const QString appName = normalizedAppName(application->localizedName);
    const QString bundleID = normalizedBundleID(application->bundleIdentifier, appName);
    const qint32 processIdentifier = application->processIdentifier;

    // No key of ours pastes into such a program whatever its field shows:
    // the text goes on the clipboard for the user, and a search for the
    // field (gvim shows none on the bus, each look at it most of a second)
    // only kept them waiting for that notice.
    FocusedElementContext focused;
    // Both the bundle ID and the name are checked, because the bundle ID may have been derived
    // from the name. A skipped search leaves `focused` default-constructed.
    if (programTakingNoKeys(QStringList{bundleID, appName}))
        logNotSearched(processIdentifier);
    else
        focused = co_await captureFocusedElementContextWithRetries(processIdentifier, maxAttempts,
                                                                   retryDelay);
    // The screen text is captured even when the field search was skipped; it then receives the
    // empty context.
    const ScreenCaptureArtifacts artifacts =
        co_await m_screenText->captureScreenCaptureArtifacts(processIdentifier, focused);

    // The artifacts' caret description wins; otherwise the accessibility caret rectangle is
    // formatted, which may itself be empty.
    const std::optional<QString> caretText =
        artifacts.caretRectDescription ? artifacts.caretRectDescription
                                       : ScreenTextCapture::formatGlobalRect(focused.caretRect);
    ActiveInteractionContext context;
    context.appName = appName;
    context.bundleID = bundleID;
    context.processIdentifier = processIdentifier;
    context.naturalFormattingContext = makeNaturalFormattingContext(
        appName, bundleID, artifacts.screenshotOCR, focused.selectedText,
        focused.surroundingTextBeforeCursor, focused.surroundingTextAfterCursor, focused.role,
        focused.description, caretText, artifacts.caretAreaOCR,
        artifacts.windowTitle ? artifacts.windowTitle : nativeWindowTitle);

    logCapture(context);
    co_return context;
}

QCoro::Task<FocusedElementContext>
ActiveInteractionContextService::readFocusedElement(qint32 processIdentifier) {
    // Built outside a coroutine: GCC 12 miscompiles capturing lambdas
    // inside coroutine bodies. A read that never ran (the accessibility
    // thread stopped) reads nothing, so the capture still never throws.
    return detail::awaitAccessibilityResult(
        m_accessibility->thread().submit(readJob(m_accessibility, processIdentifier)).onFailed([] {
            return FocusedElementContext{};
        }));
}

QCoro::Task<std::optional<AccessibilityFocus>>
ActiveInteractionContextService::readAccessibilityFocus() {
    return detail::awaitAccessibilityResult(
        m_accessibility->thread().submit(accessibilityFocusJob(m_accessibility)).onFailed([] {
            return std::optional<AccessibilityFocus>();
        }));
}

QCoro::Task<FocusedElementContext>
ActiveInteractionContextService::captureFocusedElementContextWithRetries(qint32 processIdentifier,
                                                                         int maxAttempts,
                                                                         double retryDelay) {
    // The first read runs at once, with no delay before it.
    FocusedElementContext context = co_await readFocusedElement(processIdentifier);
    if (resolved(context))
        co_return co_await withDrawnCursor(std::move(context), processIdentifier);
    // Attempts are numbered from 2 because the first read is already done. A maxAttempts of 1 or
    // less means that single read; otherwise there are maxAttempts - 1 pauses, e.g. 3 attempts
    // read at 0, delay and 2 × delay (plus read time).
    for (int attempt = 2; attempt <= maxAttempts; ++attempt) {
        // A negative delay is clamped to zero rather than passed to the sleeper.
        co_await m_sleeper(qMax(retryDelay, 0.0), CancelToken());
        context = co_await readFocusedElement(processIdentifier);
        if (resolved(context)) {
            logRetry(QStringLiteral("resolved pid="), processIdentifier,
                     QStringLiteral(" | attempt="), attempt);
            co_return co_await withDrawnCursor(std::move(context), processIdentifier);
        }
        if (attempt == maxAttempts)
            logRetry(QStringLiteral("unresolved pid="), processIdentifier,
                     QStringLiteral(" | attempts="), attempt);
    }
    // The last unresolved read is returned as it stands, without the drawn-cursor wait that only
    // resolved reads get.
    co_return context;
}

QCoro::Task<FocusedElementContext>
ActiveInteractionContextService::withDrawnCursor(FocusedElementContext context,
                                                 qint32 processIdentifier) {
    // An editor that draws its own cursor blinks it, a browser tells late
    // what is drawn at it, and a page redraws its lines for a moment after
    // a keystroke or a click: the text around the caret is read once all
    // hold still.
    for (int look = 1; context.drawnReadPending && look <= drawnCursorLooks; ++look) {
        // Each look replaces the whole context. The loop runs at most drawnCursorLooks times and
        // stops at the first read that no longer waits; a read still pending after the last look
        // is returned as is.
        co_await m_sleeper(drawnCursorLookInterval, CancelToken());
        context = co_await readFocusedElement(processIdentifier);
        if (!context.drawnReadPending)
            logRetry(QStringLiteral("drawn caret placed pid="), processIdentifier,
                     QStringLiteral(" | look="), look);
    }
    co_return context;
}

QCoro::Task<void>
ActiveInteractionContextService::activate(std::optional<ActiveInteractionContext> context) {
    // With no captured context there is nothing to bring back.
    if (!context)
        co_return;
    const auto frontmost = m_windowSystem->frontmostApplication();
    // A frontmost application with no bundle identifier never matches here, so activation goes
    // ahead for it.
    if (frontmost && frontmost->bundleIdentifier &&
        *frontmost->bundleIdentifier == context->bundleID)
        co_return;
    bool activated = false;
    // The exact process is tried first. Only when it is no longer running does the first running
    // application with the same bundle ID stand in, as after the application was restarted under a
    // new pid.
    if (auto running = m_windowSystem->runningApplication(context->processIdentifier)) {
        activated = m_windowSystem->activate(*running);
    } else {
        const QList<RunningApplication> candidates =
            m_windowSystem->runningApplications(context->bundleID);
        if (!candidates.isEmpty())
            activated = m_windowSystem->activate(candidates.first());
    }
    // Nothing was asked of the window manager (the application has quit, or
    // its window is a native one of a Wayland session, which the X server
    // does not know): nothing to wait for.
    if (activated)
        co_await m_sleeper(activationSettlePause, CancelToken());
}

// Example: "  a\t b\r\n\r\nc " gives the segments "a b", "", "", "" and "c"; the empty ones are
// dropped, giving "a b\nc".
std::optional<QString>
ActiveInteractionContextService::normalizeOCRText(const std::optional<QString> &text, int limit) {
    if (!text)
        return std::nullopt;
    static const textkit::Regex whitespaceRun(QStringLiteral("\\s+"));
    QStringList lines;
    qsizetype start = 0;
    const QString &whole = *text;
    // The index runs up to size() inclusive, so the last line, which has no newline after it, is
    // still flushed.
    for (qsizetype index = 0; index <= whole.size(); ++index) {
        if (index < whole.size() && !isPlatformNewline(whole[index]))
            continue;
        // Every whitespace run, tabs included, becomes one space before trimming, so "a \t b"
        // becomes "a b".
        const QString line = textkit::trimmed(whitespaceRun.replaceAllLiteral(
            QStringView(whole).mid(start, index - start), QStringLiteral(" ")));
        if (!line.isEmpty())
            lines.append(line);
        // A CR LF pair leaves an empty segment between the two characters, which the isEmpty check
        // drops.
        start = index + 1;
    }
    const QString joined = textkit::trimmed(lines.join(QLatin1Char('\n')));
    // Text holding only whitespace or newlines counts as no text.
    if (joined.isEmpty())
        return std::nullopt;
    // The limit applies to the joined, cleaned text, so collapsed whitespace and dropped blank
    // lines do not count against it.
    return textkit::graphemePrefix(joined, limit);
}

NaturalFormattingContext ActiveInteractionContextService::makeNaturalFormattingContext(
    const QString &appName, const QString &bundleID, const std::optional<QString> &screenshotOCR,
    const std::optional<QString> &selectedText,
    const std::optional<QString> &surroundingTextBeforeCursor,
    const std::optional<QString> &surroundingTextAfterCursor,
    const std::optional<QString> &focusedElementRole,
    const std::optional<QString> &focusedElementDescription,
    const std::optional<QString> &caretRect, const std::optional<QString> &caretAreaOCR,
    const std::optional<QString> &windowTitle) {
    const ApplicationPromptProfile profile =
        ApplicationPromptProfile::resolveProfile(appName, bundleID);
    // Positional aggregate initialisation: the order must follow NaturalFormattingContext's member
    // order. Swapping two adjacent std::optional<QString> arguments still compiles and silently
    // mislabels the fields.
    return NaturalFormattingContext{appName,
                                    bundleID,
                                    profile.brandKey,
                                    profile.appProfileID,
                                    profile.appCategory,
                                    profile.audienceHint,
                                    profile.outputIntent,
                                    profile.styleGuide,
                                    profile.terminologyHints,
                                    profile.templateHints,
                                    screenshotOCR,
                                    selectedText,
                                    surroundingTextBeforeCursor,
                                    surroundingTextAfterCursor,
                                    focusedElementRole,
                                    focusedElementDescription,
                                    caretRect,
                                    caretAreaOCR,
                                    windowTitle};
}

QString ActiveInteractionContextService::normalizedAppName(const std::optional<QString> &name) {
    if (!name)
        return fallbackAppName;
    const QString trimmed = textkit::trimmed(*name);
    // A name of only whitespace gets the same fallback as a missing one.
    return trimmed.isEmpty() ? fallbackAppName : trimmed;
}

QString ActiveInteractionContextService::normalizedBundleID(const std::optional<QString> &bundleID,
                                                            const QString &fallbackAppName) {
    // A given bundle identifier is only trimmed, never reshaped; only a missing or blank one is
    // derived from the name.
    if (bundleID) {
        const QString trimmed = textkit::trimmed(*bundleID);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    static const textkit::Regex separators(QStringLiteral("[^a-z0-9]+"));
    // The name is lowercased first, so each run of anything outside a-z and 0-9 (spaces,
    // punctuation, non-ASCII letters) becomes one dot: "Visual Studio Code" gives
    // "visual.studio.code" and "Unknown App" gives "unknown.app".
    QString derived = separators.replaceAllLiteral(fallbackAppName.toLower(), QStringLiteral("."));
    qsizetype first = 0;
    qsizetype last = derived.size();
    // Dots left at either end by leading or trailing separators are cut: "my app!" becomes
    // "my.app." and then "my.app". A name made only of separator characters yields an empty
    // string.
    while (first < last && derived[first] == QLatin1Char('.'))
        ++first;
    while (last > first && derived[last - 1] == QLatin1Char('.'))
        --last;
    return derived.mid(first, last - first);
}

} // namespace tovalit
