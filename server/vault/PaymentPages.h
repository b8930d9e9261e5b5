#pragma once

#include <string_view>

#include "platform/runtime/Clock.h"
#include "server/http/HttpTypes.h"
#include "server/storage/Database.h"

namespace devserver {

class ServerMetrics;

// The stand-in payment provider's pages, one per payment, under /payvault/<payment id>:
//   GET   shows what the payment buys (coins, or items) and a button to pay
//   POST  pays: the coins are credited or the items delivered at once; paying again changes
//         nothing
// Nothing is charged; the random payment id is what lets a browser reach the page.
class PaymentPages {
  public:
    // Payments made count in `metrics` when given.
    PaymentPages(Database& db, const platform::runtime::Clock& clock,
                 ServerMetrics* metrics = nullptr)
        : db_(db), clock_(clock), metrics_(metrics) {}

    // True for targets under the pages' path.
    bool handles(std::string_view path) const;
    ServerResponse handle(const ServerRequest& request);

  private:
    Database& db_;
    const platform::runtime::Clock& clock_;
    ServerMetrics* metrics_;
};

}  // namespace devserver
