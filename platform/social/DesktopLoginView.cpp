/*
 * Holds the loopback port on which a browser login waits, and reports at most one breakdown of it.
 * listen() opens the port and gives its address; stopListening(), dispose() and reportError() each
 * close it. Disposal is final: later calls to listen() and reportError() do nothing.
 */
#include "platform/social/DesktopLoginView.h"

#include "platform/runtime/Log.h"

namespace platform::social {

using platform::runtime::Log;
using platform::runtime::logLine;

DesktopLoginView::DesktopLoginView(boost::asio::io_context& io) : io_(io) {}

void DesktopLoginView::setErrorHandler(OnError onError) {
    onError_ = std::move(onError);
}

void DesktopLoginView::dispose() {
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // The handler is dropped before the port closes, so disposal itself cannot lead to a report.
    onError_ = nullptr;
    stopListening();
}

std::optional<std::string> DesktopLoginView::listen(LoopbackRedirectListener::OnRequest onRequest) {
    if (disposed_) {
        return std::nullopt;
    }
    listener_ = std::make_unique<LoopbackRedirectListener>(io_);
    std::string error;
    const bool ok = listener_->listen(
        std::move(onRequest),
        [this](const std::string& message) { reportError(ERROR_LISTENER, message); }, error);
    if (!ok) {
        listener_.reset();
        reportError(ERROR_NO_PORT, error);
        return std::nullopt;
    }
    return logLine("http://127.0.0.1:", listener_->port(), REDIRECT_PATH);
}

void DesktopLoginView::stopListening() {
    if (listener_) {
        listener_->close();
        listener_.reset();
    }
}

void DesktopLoginView::reportError(int errorId, const std::string& message) {
    if (disposed_ || reported_) {
        return;
    }
    reported_ = true;
    Log::warning(logLine("DesktopLoginView - error(", errorId, ", ", message, ")"));
    stopListening();
    // Taken out of the member before the call, so the handler can dispose of the view, which
    // clears onError_, while it runs.
    OnError onError = std::move(onError_);
    onError_ = nullptr;
    if (onError) {
        onError(errorId, message);
    }
}

}  // namespace platform::social
