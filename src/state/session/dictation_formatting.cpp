// Natural-mode formatting of a recognised text, and the focused
// application's context that formatting and delivery share.

#include "services/settings/app_configuration_store.h"
#include "services/settings/tovalit_debug_logger.h"
#include "services/text_processing/natural_mode_prompt_catalog.h"
#include "state/session/dictation_delivery.h"
#include "state/session/dictation_delivery_host.h"
#include "state/shared/floating_panel_coordinating.h"
#include "state/shared/gateway_session_recovery.h"
#include "support/textkit.h"

#include <QPointer>

namespace tovalit {

namespace {

// Preview lengths for log lines: the transcript is cut at 240 and each context field at 120, so a
// single request line stays bounded even with long surrounding text.
constexpr qsizetype transcriptPreviewLimit = 240;
constexpr qsizetype contextPreviewLimit = 120;

QString preview(const std::optional<QString> &text, qsizetype limit) {
    return TovalitDebugLogger::preview(text, limit);
}

// " | profile=… | before=… | selected=… | after=…" of a context, as the
// request and delivery lines write it.
QString contextFields(const std::optional<NaturalFormattingContext> &context) {
    // With no context, all four fields are still written as <nil>, so every request and delivery
    // line has the same shape.
    if (!context) {
        return QStringLiteral(" | profile=<nil> | before=<nil> | selected=<nil> | after=<nil>");
    }
    return QStringLiteral(" | profile=") + context->appProfileID + QStringLiteral(" | before=") +
           preview(context->surroundingTextBeforeCursor, contextPreviewLimit) +
           QStringLiteral(" | selected=") + preview(context->selectedText, contextPreviewLimit) +
           QStringLiteral(" | after=") +
           preview(context->surroundingTextAfterCursor, contextPreviewLimit);
}

} // namespace

// Static, because the lazy log lambda below captures no object; everything it needs comes in as
// arguments.
QString DictationDelivery::describeForLog(const QString &text,
                                          const std::optional<ActiveInteractionContext> &context) {
    std::optional<NaturalFormattingContext> natural;
    if (context)
        natural = context->naturalFormattingContext;
    return preview(text, transcriptPreviewLimit) + contextFields(natural);
}

QCoro::Task<FormattedText>
DictationDelivery::formatTranscript(QString transcript, NaturalModeStage stage,
                                    HUDPresentationMode hudPresentation) {
    // A transcript that is empty after trimming returns at once, with an empty text and no note:
    // no panel, no context read and no model call.
    const QString trimmed = textkit::trimmed(transcript);
    if (trimmed.isEmpty())
        co_return FormattedText{QString(), std::nullopt};
    // Only the standard presentation shows the thinking panel; other modes format without it.
    if (hudPresentation == HUDPresentationMode::standard)
        m_floatingPanelCoordinator->showThinking(QStringLiteral("整理中"), QString());

    // The application may quit while the context is read or the model
    // answers; the caller, gone too, has no use for the text then.
    const QPointer<DictationDelivery> self(this);
    const std::optional<ActiveInteractionContext> context =
        co_await captureInteractionContextIfNeeded();
    // Checked after every suspension: members are touched only while the pointer is set, and
    // otherwise the trimmed text goes back untouched.
    if (!self)
        co_return FormattedText{trimmed, std::nullopt};
    std::optional<NaturalFormattingContext> naturalContext;
    if (context)
        naturalContext = context->naturalFormattingContext;
    // Copied out so the deferred log lambdas own their strings and need nothing from this frame.
    const QString stageLabel = stage.rawValue();
    TovalitDebugLogger::log(
        QStringLiteral("format.request"), [stageLabel, trimmed, context]() -> QString {
            return QStringLiteral("stage=") + stageLabel + QStringLiteral(" | transcript=") +
                   describeForLog(trimmed, context);
        });

    // The configuration of the last attempt, for the failure note: a retry
    // after a gateway recovery replaces it.
    auto usedConfiguration =
        std::make_shared<std::optional<VellupStructuredFormatterConfiguration>>();
    const StructuredFormattingTask task = StructuredFormattingTask::natural(stage, naturalContext);
    // The recovery may call the operation more than once. Each call records its configuration
    // before running, so the failure note names the last attempt's host and model. The task is
    // captured by value, so each attempt sends the same stage and context.
    FormatterOperation<QString> operation = [this, usedConfiguration, trimmed,
                                             task](VellupStructuredFormatterConfiguration c) {
        *usedConfiguration = c;
        return m_structuredFormattingRunner(trimmed, task, std::move(c));
    };
    FormatterResult<QString> formatted;
    std::exception_ptr failure;
    try {
        // The exception is only kept here and judged after the liveness check below, so a
        // destroyed object never builds a failure note.
        formatted = co_await m_gatewayRecovery.performFormatterOperation(std::move(operation));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return FormattedText{trimmed, std::nullopt};

    // A thrown failure falls back to the cleaned text. If no attempt ever ran, the target is shown
    // as unknown with the configured model.
    if (failure) {
        co_return FormattedText{cleanedOrTrimmed(trimmed),
                                QStringLiteral("整理失败（") +
                                    describeFormatterTarget(*usedConfiguration) +
                                    QStringLiteral("），已退回基础文本清洗：") +
                                    m_gatewayRecovery.presentableFormatterFailureMessage(failure)};
    }
    // A result with no value and no exception falls back the same way, with a note about the
    // configuration instead of an error message.
    if (!formatted) {
        co_return FormattedText{cleanedOrTrimmed(trimmed),
                                QStringLiteral("整理配置不可用，已退回基础文本清洗")};
    }

    const QString answer = formatted->value;
    TovalitDebugLogger::log(QStringLiteral("format.response"), [stageLabel, answer]() -> QString {
        return QStringLiteral("stage=") + stageLabel + QStringLiteral(" | text=") +
               preview(answer, transcriptPreviewLimit);
    });
    // Set only once the model has answered, whether or not the answer is rejected below.
    m_host.setEngineStatusNote(QStringLiteral("当前使用Vellup ASR 2.0 + 自然模式（") +
                               stage.label() + QStringLiteral("）"));

    // Natural mode keeps the shape of what was said: an answer shaped like
    // minutes or a template is not trusted.
    const bool rejected =
        NaturalModePromptCatalog::containsDisallowedTemplateHeading(answer) ||
        NaturalModePromptCatalog::isOverStructuredForNaturalMode(
            trimmed, answer, naturalContext ? naturalContext->appProfileID : QString());
    // Without a context, the structure check gets an empty profile ID.
    if (!rejected)
        co_return FormattedText{answer, std::nullopt};

    const QString fallback = cleanedOrTrimmed(trimmed);
    TovalitDebugLogger::log(QStringLiteral("format.fallback"), [fallback]() -> QString {
        return QStringLiteral("reason=over_structured | final=") +
               preview(fallback, transcriptPreviewLimit);
    });
    co_return FormattedText{fallback, QStringLiteral("整理结果偏纪要化，已回退为自然文本清洗")};
}

// Cleanup that empties the text would leave nothing to deliver, so the trimmed input is kept; for
// example, a cleaned result of "" returns the trimmed text as it was.
QString DictationDelivery::cleanedOrTrimmed(const QString &trimmed) const {
    const QString cleaned = m_cleanupService.clean(trimmed);
    return cleaned.isEmpty() ? trimmed : cleaned;
}

QString DictationDelivery::describeFormatterTarget(
    const std::optional<VellupStructuredFormatterConfiguration> &used) const {
    QString host = QStringLiteral("unknown");
    QString model = m_configurationStore.vellupFormatterModel();
    if (used) {
        // A chat URL without a host part is written whole rather than as an empty host.
        host = used->chatURL.host().isEmpty() ? used->chatURL.toString() : used->chatURL.host();
        model = used->model;
    }
    return QStringLiteral("host: ") + host + QStringLiteral(", model: ") + model;
}

// Replaces the cached context, which later captures return without asking the provider.
void DictationDelivery::setInteractionContext(std::optional<ActiveInteractionContext> context) {
    m_activeInteractionContext = std::move(context);
}

// With the cache empty, the next capture asks the provider again.
void DictationDelivery::resetInteractionContext() {
    m_activeInteractionContext.reset();
}

QCoro::Task<std::optional<ActiveInteractionContext>>
DictationDelivery::captureInteractionContextIfNeeded() {
    const QPointer<DictationDelivery> self(this);
    // Free, the lock is taken at once; held, the start's read ends first.
    const std::shared_ptr<AsyncMutex> capturing = m_contextCapture;
    // The guard is held until this coroutine returns, so a second caller waits and then finds
    // whatever the first one cached, instead of reading the context twice.
    const AsyncMutex::Guard oneRead = co_await capturing->lock();
    if (!self)
        co_return std::nullopt;
    // A cached context always wins; only the provider path refreshes it.
    if (m_activeInteractionContext) {
        TovalitDebugLogger::log(
            QStringLiteral("context"),
            QStringLiteral("using cached context | profile=") +
                m_activeInteractionContext->naturalFormattingContext.appProfileID);
        // A copy: QCoro's return_value moves from whatever lvalue it is given.
        std::optional<ActiveInteractionContext> cached = m_activeInteractionContext;
        co_return cached;
    }
    std::optional<ActiveInteractionContext> context = co_await m_interactionContextProvider();
    if (!self)
        co_return std::nullopt;
    // A provider that returns nothing leaves the cache empty, so the next call asks again, and
    // formatting runs without context this time.
    if (context) {
        m_activeInteractionContext = context;
        TovalitDebugLogger::log(QStringLiteral("context"),
                                QStringLiteral("recaptured context | profile=") +
                                    context->naturalFormattingContext.appProfileID);
    }
    co_return context;
}

} // namespace tovalit
