#pragma once

#include <string>
#include <string_view>

#include "platform/runtime/Clock.h"
#include "server/base/VaultLimits.h"
#include "server/http/HttpTypes.h"
#include "server/storage/Database.h"

namespace devserver {

class ServerMetrics;

// The stand-in payment provider's pages, one per payment, under /payvault/<payment id>:
//   GET   shows what the payment buys (coins, or items) and a button to pay
//   POST  pays: the coins are credited or the items delivered at once; paying again changes
//         nothing
// Nothing is charged; the random payment id is what lets a browser reach the page. A POST that
// a browser sends from a page of another origin than the server's public address is refused, so
// no other site pays a payment whose id it learnt.
class PaymentPages {
  public:
    // publicBaseUrl is read at each request: the server knows its address only once it
    // listens. Payments made count in `metrics` when given.
    PaymentPages(Database& db, const platform::runtime::Clock& clock,
                 const std::string& publicBaseUrl, const VaultLimits& limits,
                 ServerMetrics* metrics = nullptr)
        : db_(db),
          clock_(clock),
          publicBaseUrl_(publicBaseUrl),
          limits_(limits),
          metrics_(metrics) {}

    // True for targets under the pages' path.
    bool handles(std::string_view path) const;
    ServerResponse handle(const ServerRequest& request);

  private:
    Database& db_;
    const platform::runtime::Clock& clock_;
    const std::string& publicBaseUrl_;
    const VaultLimits& limits_;
    ServerMetrics* metrics_;
};

}  // namespace devserver
