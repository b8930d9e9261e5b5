#pragma once

#include <functional>
#include <string>

#include "server/http/HttpTypes.h"

namespace devserver {

// The HTTP port of a room server of its own, for the people who run it:
//   GET /metrics   the metrics in the Prometheus text format, as `scrape` writes them
//   GET /health    "ok"
// Everything else is 404. It answers on the thread that runs its listener, which holds the rooms.
class MetricsPage final : public RequestHandler {
  public:
    explicit MetricsPage(std::function<std::string()> scrape) : scrape_(std::move(scrape)) {}

    ServerResponse handle(const ServerRequest& request) override;
    ServerResponse rejectOversize(const ServerRequest& header) override;

  private:
    std::function<std::string()> scrape_;
};

}  // namespace devserver
