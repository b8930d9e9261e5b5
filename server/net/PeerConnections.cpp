/*
 * Counts open connections per peer address and hands out a place for each one let in. The place is
 * a shared_ptr whose deleter lowers the count, so callers never give it back by hand. One mutex
 * guards the map, which is keyed by the address as text.
 */
#include "server/net/PeerConnections.h"

#include <algorithm>

namespace devserver {

namespace {

// An IPv4 peer seen through IPv6 is the same peer.
std::string keyOf(const boost::asio::ip::address& peer) {
    if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6())
            .to_string();
    }
    return peer.to_string();
}

}  // namespace

std::shared_ptr<PeerConnections> PeerConnections::make(std::size_t maxPerPeer,
                                                       std::vector<AddressRange> uncounted) {
    // make_shared cannot reach the private constructor. Creation goes through here so that a
    // shared_ptr owns the object, which open() needs for shared_from_this().
    return std::shared_ptr<PeerConnections>(new PeerConnections(maxPerPeer, std::move(uncounted)));
}

bool PeerConnections::counts(const boost::asio::ip::address& peer) const {
    return maxPerPeer_ > 0 &&
           std::none_of(uncounted_.begin(), uncounted_.end(),
                        [&](const AddressRange& range) { return range.contains(peer); });
}

PeerConnections::Place PeerConnections::open(const boost::asio::ip::address& peer) {
    // Only its address matters: it makes a place non-null, since null means refused.
    static const int kUncounted = 0;
    if (!counts(peer)) {
        return Place(&kUncounted, [](const void*) {});
    }
    std::string key = keyOf(peer);
    {
        const std::lock_guard lock(mutex_);
        // A new key starts at 0, and the limit is above 0 here, so a refusal never leaves an empty
        // entry behind. With a limit of 2, the third open finds 2 held and gets null.
        std::size_t& held = open_[key];
        if (held >= maxPerPeer_) {
            return nullptr;
        }
        ++held;
    }
    // The place keeps the counter alive, so a connection may outlive its listener.
    return Place(&kUncounted, [self = shared_from_this(), key = std::move(key)](const void*) {
        self->close(key);
    });
}

std::size_t PeerConnections::openFrom(const boost::asio::ip::address& peer) const {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(keyOf(peer));
    return found == open_.end() ? 0 : found->second;
}

void PeerConnections::close(const std::string& key) {
    const std::lock_guard lock(mutex_);
    const auto found = open_.find(key);
    // Dropping the entry at zero keeps the map to peers that have a connection open.
    if (found != open_.end() && --found->second == 0) {
        open_.erase(found);
    }
}

}  // namespace devserver
