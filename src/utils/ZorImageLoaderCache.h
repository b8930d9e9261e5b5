#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/controls/ImageLoader.h"

namespace zor {

// The picture frame for photos on the network (the player's, the opponent's, the leaderboard's):
// a remote image loader whose decoded pictures are kept in one cache shared by every frame of the
// process, so that a photo is downloaded and decoded once. Eviction is first in, first out.
class ZorImageLoaderCache : public platform::controls::ImageLoader {
  public:
    static constexpr std::size_t MAX_ITEMS = 150;

    ZorImageLoaderCache(float width, float height) : ImageLoader(width, height) {}

    // Drops the address from the cache; textures already made from it stay as they are.
    static void remove(const std::string& address);
    // Empties the cache.
    static void clear();
    // Whether a picture is cached for the address, and how many are.
    static bool isCached(const std::string& address);
    static std::size_t cachedCount();

  protected:
    bool supplyPicture(const std::string& address) override;
    void pictureFetched(const std::string& address,
                        const std::shared_ptr<const platform::display::Bitmap>& picture) override;

  private:
    struct Cache {
        std::map<std::string, std::shared_ptr<const platform::display::Bitmap>> cacheList;
        std::deque<std::string> cacheListOrder;  // oldest first
    };
    static Cache& cache();
};

}  // namespace zor
