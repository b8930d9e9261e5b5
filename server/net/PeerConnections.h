#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "server/net/TrustedProxies.h"

namespace devserver {

// The connections each peer address holds open on one port, so that one address cannot take
// the descriptors that everybody's connections need. The trusted proxies' own connections are
// not counted at accept: every client behind them comes through their connections, and where
// the protocol names the client (HTTP's forwarded-address header) a connection takes its place
// among that client's instead. Safe to use from several threads.
class PeerConnections : public std::enable_shared_from_this<PeerConnections> {
  public:
    // A place of one open connection; it is given back when the last copy goes.
    using Place = std::shared_ptr<const void>;

    // 0 for maxPerPeer counts nothing.
    static std::shared_ptr<PeerConnections> make(std::size_t maxPerPeer,
                                                 std::vector<AddressRange> uncounted);

    // A place for a new connection from the address, or none when it holds its share already.
    Place open(const boost::asio::ip::address& peer);
    // Whether connections from the address are counted (it is no trusted proxy, and there is a
    // limit).
    bool counts(const boost::asio::ip::address& peer) const;
    // The connections open from the address.
    std::size_t openFrom(const boost::asio::ip::address& peer) const;

  private:
    PeerConnections(std::size_t maxPerPeer, std::vector<AddressRange> uncounted)
        : maxPerPeer_(maxPerPeer), uncounted_(std::move(uncounted)) {}
    void close(const std::string& key);

    std::size_t maxPerPeer_;
    std::vector<AddressRange> uncounted_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> open_;
};

}  // namespace devserver
