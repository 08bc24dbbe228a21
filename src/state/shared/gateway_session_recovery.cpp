/*
 * Works out where recognition and language-model calls get their configuration and runs a caller's
 * operation with one retry after the gateway session is forgotten. When no gateway base URL is
 * stored, the direct settings from the configuration store are used and the session service is
 * never asked. When the gateway is configured and its call throws, direct settings take over if
 * they exist. performWithGatewayRecovery loops: it resolves a configuration and runs the
 * operation; on a failure that shouldRecoverGatewaySession attributes to the session, it
 * invalidates the session and goes round once more. Every wait copies m_lifetime and the service
 * first, so a recovery destroyed mid-wait yields nothing instead of touching its members.
 */
#include "state/shared/gateway_session_recovery.h"

#include "services/gateway/gateway_client_error.h"
#include "services/gateway/gateway_session_providing.h"
#include "services/learning/lexicon_learning_ai_analysis.h"
#include "services/learning/lexicon_learning_ai_service_error.h"
#include "services/learning/volcengine_speech_lexicon_sync_error.h"
#include "services/settings/app_configuration_store.h"
#include "services/speech/live_transcriber.h"
#include "services/speech/vellup_audio_file_transcriber_error.h"
#include "services/text_processing/vellup_structured_formatter_error.h"
#include "support/app_error.h"
#include "support/http_transport.h"

#include <type_traits>

namespace tovalit {

namespace {

// A server's own answer decides by its status and message; the
// description would also carry our wording around them.
bool statusOrMessageNeedsRecovery(int status, const QString &message) {
    // A 401 alone is enough; any other status recovers only by its message, so a 500 whose message
    // reads "Invalid_Token" also recovers, because the marker check lowers the case first.
    return status == 401 ||
           GatewaySessionRecovery::gatewaySessionFailureMessageContainsInvalidToken(message);
}

} // namespace

GatewaySessionRecovery::GatewaySessionRecovery(
    AppConfigurationStore &configurationStore,
    std::shared_ptr<GatewaySessionProviding> sessionService)
    : m_configurationStore(configurationStore)
    , m_sessionService(std::move(sessionService)) {}

GatewaySessionRecovery::~GatewaySessionRecovery() {
    // Each suspended coroutine holds a copy of this token, sees the cancellation at its next
    // check, and returns nothing rather than reading the store that is going away.
    m_lifetime.cancel();
}

bool GatewaySessionRecovery::isGatewayConfigured() const {
    // The presence of a base URL alone decides routing; its value is not checked here.
    return m_configurationStore.gatewayBaseURL().has_value();
}

QCoro::Task<std::optional<VellupSpeechConfiguration>>
GatewaySessionRecovery::resolveSpeechConfiguration() {
    if (!isGatewayConfigured())
        co_return m_configurationStore.vellupSpeechConfiguration();
    // Copied before the await because the object may be destroyed while suspended; after resuming,
    // only these locals are touched until the token shows the object is still there.
    const CancelToken lifetime = m_lifetime;
    const std::shared_ptr<GatewaySessionProviding> service = m_sessionService;
    const QString locale = m_configurationStore.preferredLocaleIdentifier();
    std::optional<VellupSpeechConfiguration> routed;
    std::exception_ptr failure;
    // The exception is caught rather than let through so that the lifetime check runs first: a
    // failure that arrives after destruction becomes nothing, not a throw.
    try {
        routed = co_await service->speechConfiguration(locale);
    } catch (...) {
        failure = std::current_exception();
    }
    if (lifetime.isCancelled())
        co_return std::nullopt;
    if (failure) {
        // Direct credentials make a gateway outage invisible.
        if (auto direct = m_configurationStore.vellupSpeechConfiguration())
            co_return direct;
        // With no direct credentials, the gateway's own exception goes up, where
        // performWithGatewayRecovery can judge whether it points at the session.
        std::rethrow_exception(failure);
    }
    // A gateway that answers with no configuration falls back to the direct settings, which may
    // themselves be absent.
    if (routed)
        co_return routed;
    co_return m_configurationStore.vellupSpeechConfiguration();
}

QCoro::Task<std::optional<VellupStructuredFormatterConfiguration>>
GatewaySessionRecovery::resolveFormatterConfiguration() {
    if (!isGatewayConfigured())
        co_return m_configurationStore.vellupStructuredFormatterConfiguration();
    const CancelToken lifetime = m_lifetime;
    const std::shared_ptr<GatewaySessionProviding> service = m_sessionService;
    std::optional<VellupStructuredFormatterConfiguration> routed;
    std::exception_ptr failure;
    try {
        routed = co_await service->formatterConfiguration();
    } catch (...) {
        failure = std::current_exception();
    }
    if (lifetime.isCancelled())
        co_return std::nullopt;
    if (failure) {
        // Same fallback as for speech: stored formatter credentials hide a gateway failure.
        if (auto direct = m_configurationStore.vellupStructuredFormatterConfiguration())
            co_return direct;
        std::rethrow_exception(failure);
    }
    if (routed)
        co_return routed;
    co_return m_configurationStore.vellupStructuredFormatterConfiguration();
}

QString GatewaySessionRecovery::presentableFailureMessage(std::exception_ptr error) const {
    const QString description = describeError(error);
    // The prefix is added only when the gateway is configured and the description still carries a
    // token marker; any other failure reads as its plain description.
    if (m_configurationStore.gatewayBaseURL() &&
        gatewaySessionFailureMessageContainsInvalidToken(description)) {
        return QStringLiteral("本地 Gateway 会话已自动重连但仍未恢复：") + description;
    }
    return description;
}

QString GatewaySessionRecovery::presentableFormatterFailureMessage(std::exception_ptr error) const {
    // describeNetworkFailure's wording wins whenever it recognises the error; otherwise the
    // general message, with its gateway prefix, is used.
    return describeNetworkFailure(error).value_or(presentableFailureMessage(error));
}

bool GatewaySessionRecovery::gatewaySessionFailureMessageContainsInvalidToken(
    const QString &message) {
    // The markers are lower case and compared against a lowered message, so matching ignores case;
    // a disconnected socket counts as a lost session too.
    static const QStringList markers{
        QStringLiteral("invalid_token"),
        QStringLiteral("token is invalid"),
        QStringLiteral("authorization token is required"),
        QStringLiteral("socket is not connected"),
    };
    const QString lowered = message.toLower();
    for (const QString &marker : markers) {
        if (lowered.contains(marker))
            return true;
    }
    return false;
}

bool GatewaySessionRecovery::shouldRecoverGatewaySession(bool usingGateway,
                                                         std::exception_ptr error) {
    // Direct-credential calls and an empty exception pointer never trigger a recovery.
    if (!usingGateway || !error)
        return false;
    try {
        // Rethrowing inside try lets the catch clauses sort the error by its dynamic type; for
        // each known type, only the kind that carries a server's answer is judged by status and
        // message, and any other kind by its localized description.
        std::rethrow_exception(error);
    } catch (const GatewayClientError &e) {
        if (e.kind() == GatewayClientError::Kind::requestFailed)
            return statusOrMessageNeedsRecovery(e.status(), e.message());
        return gatewaySessionFailureMessageContainsInvalidToken(e.localizedDescription());
    } catch (const VellupStructuredFormatterError &e) {
        if (e.kind() == VellupStructuredFormatterError::Kind::serverError)
            return statusOrMessageNeedsRecovery(e.status(), e.message());
        return gatewaySessionFailureMessageContainsInvalidToken(e.localizedDescription());
    } catch (const VellupAudioFileTranscriberError &e) {
        if (e.kind() == VellupAudioFileTranscriberError::Kind::requestFailed)
            return statusOrMessageNeedsRecovery(e.statusCode(), e.message());
        return gatewaySessionFailureMessageContainsInvalidToken(e.localizedDescription());
    } catch (const LexiconLearningAIServiceError &e) {
        if (e.kind() == LexiconLearningAIServiceError::Kind::serverError)
            return statusOrMessageNeedsRecovery(e.status(), e.message());
        return gatewaySessionFailureMessageContainsInvalidToken(e.localizedDescription());
    } catch (const VolcengineSpeechLexiconSyncError &e) {
        if (e.kind() == VolcengineSpeechLexiconSyncError::Kind::requestFailed)
            return statusOrMessageNeedsRecovery(e.statusCode(), e.message());
        return gatewaySessionFailureMessageContainsInvalidToken(e.localizedDescription());
    } catch (...) {
        // An unknown type can only be judged by its generic description.
        return gatewaySessionFailureMessageContainsInvalidToken(describeError(error));
    }
}

namespace {

bool routesThroughGateway(const VellupSpeechConfiguration &configuration) {
    return configuration.usesGateway();
}

bool routesThroughGateway(const VellupStructuredFormatterConfiguration &configuration) {
    // A formatter configuration counts as gateway-routed when its chat URL path contains the proxy
    // segment; the speech configuration answers this for itself.
    return configuration.chatURL.path().contains(QStringLiteral("/api/proxy/"));
}

} // namespace

// Speech and formatter calls alike: resolve, run; on a failure that points at the gateway
// session, forget the session and go round once more. One flag serves
// both catch points, so a call recovers at most once, and whatever fails
// after that is passed on as it was raised.

template <typename Configuration, typename Value>
QCoro::Task<std::optional<GatewaySessionRecovery::RecoveredValue<Value, Configuration>>>
GatewaySessionRecovery::performWithGatewayRecovery(
    std::function<QCoro::Task<Value>(Configuration)> operation) {
    // The operation belongs to the recovery's owner, and goes with it.
    const CancelToken lifetime = m_lifetime;
    const std::shared_ptr<GatewaySessionProviding> service = m_sessionService;
    // One flag for both the resolution and the operation failures, so a call invalidates the
    // session at most once in total.
    bool didRecover = false;
    for (;;) {
        std::optional<Configuration> configuration;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_same_v<Configuration, VellupSpeechConfiguration>)
                configuration = co_await resolveSpeechConfiguration();
            else
                configuration = co_await resolveFormatterConfiguration();
        } catch (...) {
            failure = std::current_exception();
        }
        if (lifetime.isCancelled())
            co_return std::nullopt;
        if (failure) {
            // There is no configuration yet to ask about its route, so a resolution failure is
            // judged by whether the gateway is configured at all.
            if (didRecover || !shouldRecoverGatewaySession(isGatewayConfigured(), failure))
                std::rethrow_exception(failure);
            // After invalidation the loop resolves again, so the operation runs with the
            // configuration of a fresh session.
            co_await service->invalidateGatewaySession();
            if (lifetime.isCancelled())
                co_return std::nullopt;
            didRecover = true;
            continue;
        }
        // No configuration at all (neither gateway nor direct): the caller's operation is never
        // run.
        if (!configuration)
            co_return std::nullopt;
        try {
            Value value = co_await operation(*configuration);
            if (lifetime.isCancelled())
                co_return std::nullopt;
            // The configuration goes back with the value so the caller knows which route produced
            // it.
            co_return RecoveredValue<Value, Configuration>{std::move(value), *configuration};
        } catch (...) {
            failure = std::current_exception();
        }
        if (lifetime.isCancelled())
            co_return std::nullopt;
        // The operation's failure is judged by the configuration it actually used: when a gateway
        // outage has already made resolution fall back to direct settings, the failure is passed
        // on without touching the session.
        if (didRecover ||
            !shouldRecoverGatewaySession(routesThroughGateway(*configuration), failure))
            std::rethrow_exception(failure);
        // didRecover is set after this, so a second failure of either step is rethrown as it was
        // raised.
        co_await service->invalidateGatewaySession();
        if (lifetime.isCancelled())
            co_return std::nullopt;
        didRecover = true;
    }
}

template <typename Value>
QCoro::Task<GatewaySessionRecovery::SpeechResult<Value>>
GatewaySessionRecovery::performSpeechOperation(SpeechOperation<Value> operation) {
    // The wrappers only fix the configuration type; the template that does the work is defined in
    // this file alone.
    return performWithGatewayRecovery<VellupSpeechConfiguration, Value>(std::move(operation));
}

template <typename Value>
QCoro::Task<GatewaySessionRecovery::FormatterResult<Value>>
GatewaySessionRecovery::performFormatterOperation(FormatterOperation<Value> operation) {
    return performWithGatewayRecovery<VellupStructuredFormatterConfiguration, Value>(
        std::move(operation));
}

// The values the controller's calls produce; another caller adds its type
// here.
template QCoro::Task<GatewaySessionRecovery::SpeechResult<std::shared_ptr<LiveTranscriber>>>
    GatewaySessionRecovery::performSpeechOperation(
        SpeechOperation<std::shared_ptr<LiveTranscriber>>);
// Explicit instantiations: because the template bodies live only in this file, a Value type not
// listed here will not link.
template QCoro::Task<GatewaySessionRecovery::SpeechResult<QString>>
    GatewaySessionRecovery::performSpeechOperation(SpeechOperation<QString>);
template QCoro::Task<GatewaySessionRecovery::FormatterResult<QString>>
    GatewaySessionRecovery::performFormatterOperation(FormatterOperation<QString>);
template QCoro::Task<GatewaySessionRecovery::FormatterResult<LexiconLearningAIAnalysis>>
    GatewaySessionRecovery::performFormatterOperation(
        FormatterOperation<LexiconLearningAIAnalysis>);

} // namespace tovalit
