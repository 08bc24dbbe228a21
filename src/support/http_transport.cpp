/*
 * Turns transport failures into words and checks requests before they go out. localizedDescription
 * gives the English phrase for each kind, with any detail after it. networkFailureText gives the
 * sentence the user sees. The two describeNetworkFailure overloads unwrap a caught exception, or
 * an exception_ptr, to reach networkFailureText. validate throws InvalidRequest for a request that
 * must not be sent, and header() looks up a header in a reply.
 */
#include "support/http_transport.h"

namespace tovalit {

// The scan runs in order, so when a header repeats, the first one wins. The case-blind compare
// lets "content-type" find "Content-Type".
std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpTransportError::HttpTransportError(Kind kind, QString detail)
    : m_kind(kind)
    , m_detail(std::move(detail)) {}

QString HttpTransportError::localizedDescription() const {
    // The English phrases match what the platform's own networking says, so
    // recovery code and logs recognise them ("Socket is not connected" in
    // particular makes the gateway recovery retry).
    QString text;
    switch (m_kind) {
    case Kind::InvalidRequest:
        text = QStringLiteral("Invalid request");
        break;
    case Kind::TimedOut:
        text = QStringLiteral("The request timed out.");
        break;
    case Kind::NotConnected:
        text = QStringLiteral("Socket is not connected");
        break;
    case Kind::HostNotFound:
        text = QStringLiteral("A server with the specified hostname could not be found.");
        break;
    case Kind::SecureConnectionFailed:
        text = QStringLiteral("A TLS error caused the secure connection to fail.");
        break;
    case Kind::Cancelled:
        text = QStringLiteral("cancelled");
        break;
    case Kind::Other:
        text = QStringLiteral("The network connection failed.");
        break;
    }
    // Example: TimedOut with detail "after 60 s" reads "The request timed out. (after 60 s)". With
    // an empty detail, only the phrase is returned.
    return m_detail.isEmpty() ? text : text + QStringLiteral(" (") + m_detail + u')';
}

std::optional<QString> HttpTransportError::networkFailureText(Kind kind) {
    switch (kind) {
    case Kind::TimedOut:
        return QStringLiteral("网络连接超时，服务器没有及时回应。");
    case Kind::NotConnected:
        return QStringLiteral("无法连接服务器，或连接在收到回复前中断。");
    case Kind::HostNotFound:
    case Kind::SecureConnectionFailed:
    case Kind::Other:
        return QStringLiteral("网络连接失败。");
    // These two kinds break out of the switch to the nullopt below, so no network sentence is
    // given for them.
    case Kind::InvalidRequest:
    case Kind::Cancelled:
        break;
    }
    return std::nullopt;
}

std::optional<QString> describeNetworkFailure(const std::exception &error) {
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error))
        return HttpTransportError::networkFailureText(transport->kind());
    return std::nullopt;
}

// A null pointer gives nothing. Rethrowing recovers the error's dynamic type, and anything thrown
// that is not a std::exception also gives nothing rather than escaping.
std::optional<QString> describeNetworkFailure(const std::exception_ptr &error) {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &exception) {
        return describeNetworkFailure(exception);
    } catch (...) {
        return std::nullopt;
    }
}

void HttpTransport::validate(const HttpRequest &request) {
    const QString scheme = request.url.scheme().toLower();
    if (!request.url.isValid() || (scheme != u"http" && scheme != u"https") ||
        request.url.host().isEmpty()) {
        throw HttpTransportError(HttpTransportError::Kind::InvalidRequest,
                                 QStringLiteral("unsupported URL: ") +
                                     request.url.toDisplayString());
    }
    const auto breaksLine = [](const QByteArray &text) {
        return text.contains('\r') || text.contains('\n');
    };
    // Each header is checked in turn, and the first one that fails throws with its name.
    for (const auto &[name, value] : request.headers) {
        if (name.isEmpty() || breaksLine(name) || breaksLine(value)) {
            throw HttpTransportError(HttpTransportError::Kind::InvalidRequest,
                                     QStringLiteral("header with a line break: ") +
                                         QString::fromLatin1(name));
        }
    }
}

} // namespace tovalit
