#include "utils/velloro/Runtime.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <boost/asio/post.hpp>

#include "bridge/LoopHandle.h"
#include "bridge/utils/RuntimeHttpTransport.h"
#include "platform/runtime/EventLoop.h"
#include "platform/runtime/HttpClient.h"
#include "utils/velloro/Velloro.h"

namespace velloro {

struct Runtime::State {
    platform::runtime::EventLoop loop;
    std::shared_ptr<platform::runtime::HttpClient> http =
        std::make_shared<platform::runtime::HttpClient>(loop);
    ClientSettings settings;
};

Runtime::Runtime(std::string apiBaseUrl)
    : Runtime([&] {
          ClientSettings settings;
          settings.apiBaseUrl = std::move(apiBaseUrl);
          return settings;
      }()) {}

Runtime::Runtime(ClientSettings settings) : state_(std::make_unique<State>()) {
    if (!settings.caFile.empty()) {
        std::ifstream in(settings.caFile, std::ios::binary);
        std::ostringstream pem;
        pem << in.rdbuf();
        if (!in || pem.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            throw std::invalid_argument("cannot read certificates from the CA file " +
                                        settings.caFile);
        }
        state_->http->addCertificateAuthority(pem.str());
    }
    settings.transport = std::make_shared<RuntimeHttpTransport>(state_->http);
    settings.eventLoop = LoopHandle::of(state_->loop);
    state_->settings = settings;
    Velloro::configure(std::move(settings));
}

Runtime::~Runtime() {
    // The calls in flight end here; the loop's end then closes the room links and, while the
    // entry is still configured with this loop, unconfigures it.
    state_->settings = ClientSettings{};
    state_->http->shutdown();
}

bool Runtime::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return state_->loop.runUntil(done, limit);
}

void Runtime::poll() {
    state_->loop.runOnce();
}

void Runtime::post(std::function<void()> work) {
    // The io_context is the loop's one part that other threads may hand work to.
    boost::asio::post(state_->loop.io(), [loop = &state_->loop, work = std::move(work)] {
        loop->guarded("Runtime.post", work);
    });
}

const ClientSettings& Runtime::settings() const {
    return state_->settings;
}

}  // namespace velloro
