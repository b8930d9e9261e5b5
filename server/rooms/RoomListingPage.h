#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace devserver {

// Picks one page of a room listing, fed the candidate rooms in listing order: the rooms whose
// data hold every criterion (a key with its value), past the first `offset` of them, at most
// `limit` (no bound when 0).
class RoomListingPage {
  public:
    using Data = std::vector<std::pair<std::string, std::string>>;

    RoomListingPage(const Data& criteria, int limit, int offset)
        : criteria_(criteria), limit_(limit), offset_(offset) {}

    // Whether a room with these data goes on the page; false for every room once it is full.
    bool admits(const Data& data) {
        const bool matches =
            std::all_of(criteria_.begin(), criteria_.end(), [&data](const auto& criterion) {
                return std::find(data.begin(), data.end(), criterion) != data.end();
            });
        if (!matches) {
            return false;
        }
        if (skipped_ < offset_) {
            ++skipped_;
            return false;
        }
        if (limit_ > 0 && admitted_ >= static_cast<std::size_t>(limit_)) {
            return false;
        }
        ++admitted_;
        return true;
    }
    bool full() const { return limit_ > 0 && admitted_ >= static_cast<std::size_t>(limit_); }

  private:
    const Data& criteria_;
    const int limit_;
    const int offset_;
    int skipped_ = 0;
    std::size_t admitted_ = 0;
};

}  // namespace devserver
