/*
 * Keeps decoded pictures in a map by address, with a queue recording the order in which they were
 * added. Frames look here through supplyPicture and add downloads through pictureFetched; both
 * containers have to hold the same addresses.
 */
#include "utils/ZorImageLoaderCache.h"

#include <algorithm>

namespace zor {

ZorImageLoaderCache::Cache& ZorImageLoaderCache::cache() {
    static Cache shared;
    return shared;
}

bool ZorImageLoaderCache::supplyPicture(const std::string& address) {
    // The frame's own last download is shown by the loader itself: no second texture for it.
    if (address == lastNetworkAddress()) {
        return false;
    }
    const auto found = cache().cacheList.find(address);
    if (found == cache().cacheList.end()) {
        return false;
    }
    // The frame now shows a cached picture, so its last download no longer counts as the one on
    // display.
    forgetNetworkAddress();
    showPicture(*found->second);
    return true;
}

void ZorImageLoaderCache::pictureFetched(
    const std::string& address, const std::shared_ptr<const platform::display::Bitmap>& picture) {
    Cache& shared = cache();
    // An address already cached keeps its first picture and its place in the queue.
    if (!picture || shared.cacheList.contains(address)) {
        return;
    }
    // With 150 pictures held, the next new one pushes out the oldest addition, however recently
    // that was shown.
    if (shared.cacheList.size() >= MAX_ITEMS && !shared.cacheListOrder.empty()) {
        shared.cacheList.erase(shared.cacheListOrder.front());
        shared.cacheListOrder.pop_front();
    }
    shared.cacheList.emplace(address, picture);
    shared.cacheListOrder.push_back(address);
}

void ZorImageLoaderCache::remove(const std::string& address) {
    Cache& shared = cache();
    if (shared.cacheList.erase(address) == 0) {
        return;
    }
    // An address left in the queue would later use up an eviction without freeing a picture, or
    // evict a newer entry added under the same address.
    shared.cacheListOrder.erase(
        std::remove(shared.cacheListOrder.begin(), shared.cacheListOrder.end(), address),
        shared.cacheListOrder.end());
}

void ZorImageLoaderCache::clear() {
    cache().cacheList.clear();
    cache().cacheListOrder.clear();
}

bool ZorImageLoaderCache::isCached(const std::string& address) {
    return cache().cacheList.contains(address);
}

std::size_t ZorImageLoaderCache::cachedCount() {
    return cache().cacheList.size();
}

}  // namespace zor
