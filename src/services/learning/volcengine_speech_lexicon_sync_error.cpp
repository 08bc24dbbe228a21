/*
 * Builds the errors a lexicon sync can raise and turns any sync failure into one line of text for
 * the user. Each kind comes from a named factory, and only requestFailed carries a status code and
 * a message, which localizedDescription and equality then use. describeLexiconSyncFailure chooses
 * its text by the error's type: decoding errors first, then network failures with retry advice,
 * then the general description. The exception_ptr form rethrows to reach the same choice.
 */
#include "services/learning/volcengine_speech_lexicon_sync_error.h"

#include "models/lexicon_decoding_error.h"
#include "support/http_transport.h"

namespace tovalit {

VolcengineSpeechLexiconSyncError::VolcengineSpeechLexiconSyncError(Kind kind, int statusCode,
                                                                   QString message)
    : m_kind(kind)
    , m_statusCode(statusCode)
    , m_message(std::move(message)) {}

VolcengineSpeechLexiconSyncError VolcengineSpeechLexiconSyncError::requestFailed(int statusCode,
                                                                                 QString message) {
    return VolcengineSpeechLexiconSyncError(Kind::requestFailed, statusCode, std::move(message));
}

VolcengineSpeechLexiconSyncError VolcengineSpeechLexiconSyncError::missingCredentials() {
    return VolcengineSpeechLexiconSyncError(Kind::missingCredentials);
}

VolcengineSpeechLexiconSyncError VolcengineSpeechLexiconSyncError::invalidAppID() {
    return VolcengineSpeechLexiconSyncError(Kind::invalidAppID);
}

VolcengineSpeechLexiconSyncError VolcengineSpeechLexiconSyncError::invalidResponse() {
    return VolcengineSpeechLexiconSyncError(Kind::invalidResponse);
}

QString VolcengineSpeechLexiconSyncError::localizedDescription() const {
    switch (m_kind) {
    case Kind::requestFailed:
        return QStringLiteral("火山云词库同步失败（") + QString::number(m_statusCode) +
               QStringLiteral("）：") + m_message;
    case Kind::missingCredentials:
        return QStringLiteral("火山云热词同步未配置 AK/SK。");
    case Kind::invalidAppID:
        return QStringLiteral("Vellup语音 AppID 无效，无法同步个人词库。");
    case Kind::invalidResponse:
        return QStringLiteral("火山云词库同步返回了无法解析的结果。");
    }
    // Reached only when m_kind holds a value none of the cases name; the result is then empty
    // text.
    return {};
}

bool VolcengineSpeechLexiconSyncError::operator==(
    const VolcengineSpeechLexiconSyncError &other) const {
    if (m_kind != other.m_kind)
        return false;
    // Other kinds compare equal on kind alone, so a status code or message stored with them never
    // makes two errors differ.
    return m_kind != Kind::requestFailed ||
           (m_statusCode == other.m_statusCode && m_message == other.m_message);
}

namespace {

QString retryAdvice() {
    return QStringLiteral("请检查网络后点击“立即同步”重试。");
}

} // namespace

QString describeLexiconSyncFailure(const std::exception &error) {
    if (const auto *decoding = dynamic_cast<const LexiconDecodingError *>(&error)) {
        // NotAnObject means the reply was cut off or was not JSON at all; any other problem puts
        // the decoder's detail into the text.
        const QString what =
            decoding->problem() == LexiconDecodingError::Problem::NotAnObject
                ? QStringLiteral("服务器的回复不完整或不是有效的 JSON")
                : QStringLiteral("服务器的回复有误（") + decoding->detail() + QStringLiteral("）");
        return QStringLiteral("个人词库同步失败：") + what +
               QStringLiteral("。本地词条未受影响，可稍后点击“立即同步”重试。");
    }
    // Checked after decoding errors, so a reply that arrived but could not be parsed is not
    // reported as a network failure.
    if (const std::optional<QString> network = describeNetworkFailure(error))
        return QStringLiteral("个人词库同步失败：") + *network + retryAdvice();
    return describeException(error);
}

QString lexiconSyncConnectionLostMessage() {
    // Dereferenced without a check, so this relies on networkFailureText giving text for
    // NotConnected.
    return QStringLiteral("个人词库同步失败：") +
           *HttpTransportError::networkFailureText(HttpTransportError::Kind::NotConnected) +
           retryAdvice();
}

QString describeLexiconSyncFailure(const std::exception_ptr &error) {
    try {
        // Rethrowing recovers the stored exception's type; the catch (...) branch takes exceptions
        // not derived from std::exception.
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return describeLexiconSyncFailure(exception);
    } catch (...) {
        return describeError(std::current_exception());
    }
}

} // namespace tovalit
