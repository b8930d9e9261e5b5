/*
 * Drives the picture loader and its cache without a network: the default fetcher parks each
 * request until the test answers it, either with the bytes of a real picture or with an error. The
 * cache and the default fetcher are static, so the fixture sets both up before a test and undoes
 * both after it; otherwise pictures and callbacks would carry over into the next one. The frames
 * are kept in the fixture, so a loader still exists when its answer comes. Request counts,
 * completion counts and the cache's size then tell a cached picture from a downloaded one.
 */
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/display/Event.h"
#include "utils/ZorImageLoaderCache.h"

namespace zor {
namespace {

using platform::controls::FetchResult;
using platform::controls::FetchStatus;
using platform::controls::ImageLoader;

std::string pictureBytes() {
    // Binary mode keeps the picture's bytes as they are on platforms that translate line ends in
    // text mode.
    std::ifstream in(std::string(ASSET_ROOT) + "/i/sd/Vix.png", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Holds every fetch until the test answers it, and counts the requests per address.
struct PendingFetches {
    struct Fetch {
        std::string address;
        std::function<void(FetchResult)> done;
    };
    platform::controls::ImageFetcher fetcher() {
        // The lambda keeps a bare pointer to this object, so the object must outlive every use of
        // the fetcher.
        return [this](const std::string& address, std::function<void(FetchResult)> done) {
            pending.push_back({address, std::move(done)});
            ++requests[address];
        };
    }
    void answerAll(bool ok = true) {
        while (!pending.empty()) {
            // The fetch is moved out and popped before its callback runs, because the callback may
            // start another fetch and push onto the same deque. The loop then answers that one as
            // well.
            Fetch fetch = std::move(pending.front());
            pending.pop_front();
            fetch.done(ok ? FetchResult{FetchStatus::Ok, bytes, ""}
                          : FetchResult{FetchStatus::IoError, "", "no connection"});
        }
    }
    std::deque<Fetch> pending;
    std::map<std::string, int> requests;
    std::string bytes = pictureBytes();
};

class ImageCacheTest : public ::testing::Test {
  protected:
    ImageCacheTest() {
        ZorImageLoaderCache::clear();
        ImageLoader::setDefaultFetcher(fetches.fetcher());
    }
    ~ImageCacheTest() override {
        // The empty fetcher replaces the one that points into the fetches member before that
        // member is destroyed.
        ImageLoader::setDefaultFetcher({});
        ZorImageLoaderCache::clear();
    }
    // A frame that lives as long as the test, as a row of a shown list does.
    std::shared_ptr<ZorImageLoaderCache> frame(int* completions = nullptr) {
        auto loader = frames.emplace_back(std::make_shared<ZorImageLoaderCache>(68, 68));
        if (completions) {
            loader->addEventListener(platform::display::Event::Complete,
                                     [completions](platform::display::Event&) { ++*completions; });
        }
        return loader;
    }
    static std::string address(int i) {
        return "http://127.0.0.1:8180/pictures/" + std::to_string(i);
    }

    PendingFetches fetches;
    std::vector<std::shared_ptr<ZorImageLoaderCache>> frames;
};

TEST_F(ImageCacheTest, TheSecondFrameTakesThePhotoFromTheCacheOnceTheFirstIsDone) {
    int completions = 0;
    auto first = frame(&completions);
    first->setSource(address(1));
    fetches.answerAll();
    EXPECT_TRUE(first->isLoaded());
    EXPECT_TRUE(ZorImageLoaderCache::isCached(address(1)));

    auto second = frame(&completions);
    second->setSource(address(1));
    EXPECT_TRUE(second->isLoaded());  // at once, without a request
    EXPECT_EQ(fetches.requests[address(1)], 1);
    // Both frames add to the same counter: one completion came from the download, the other from
    // the cache.
    EXPECT_EQ(completions, 2);
    EXPECT_NE(first->texture(), second->texture());  // every display has its own texture

    // A frame given the address it just downloaded itself does not load it again.
    first->setSource(address(1));
    EXPECT_EQ(fetches.requests[address(1)], 1);
    EXPECT_EQ(completions, 2);
}

TEST_F(ImageCacheTest, TwoFramesStartedTogetherBothDownloadAndTheAddressIsStoredOnce) {
    auto a = frame();
    auto b = frame();
    a->setSource(address(7));
    b->setSource(address(7));
    // The cache is filled when an answer arrives, not when a request starts, so the second frame
    // finds nothing there and asks for itself.
    EXPECT_EQ(fetches.requests[address(7)], 2);
    fetches.answerAll();
    EXPECT_TRUE(a->isLoaded());
    EXPECT_TRUE(b->isLoaded());
    EXPECT_EQ(ZorImageLoaderCache::cachedCount(), 1u);
}

TEST_F(ImageCacheTest, The151stAddressPushesOutTheFirstEvenIfJustShown) {
    for (int i = 1; i <= 150; ++i) {
        // Each picture is answered before the next is requested, so the addresses are stored in
        // the order 1 to 150 and address 1 is the oldest.
        frame()->setSource(address(i));
        fetches.answerAll();
    }
    auto shown = frame();
    shown->setSource(address(1));  // from the cache: showing does not make it younger
    EXPECT_EQ(fetches.requests[address(1)], 1);
    EXPECT_EQ(ZorImageLoaderCache::cachedCount(), 150u);

    frame()->setSource(address(151));
    fetches.answerAll();
    EXPECT_EQ(ZorImageLoaderCache::cachedCount(), 150u);
    EXPECT_FALSE(ZorImageLoaderCache::isCached(address(1)));
    // Going by the order of storing, only one entry had to leave: 151 came in, 1 went out and 2 is
    // now the oldest.
    EXPECT_TRUE(ZorImageLoaderCache::isCached(address(2)));
    EXPECT_TRUE(shown->isLoaded());  // its texture outlives the cached picture

    frame()->setSource(address(1));
    // One request came from the loop and one from here; the frame in between was served by the
    // cache.
    EXPECT_EQ(fetches.requests[address(1)], 2);
}

TEST_F(ImageCacheTest, AFailedLoadCachesNothingAndRemoveAndClearForget) {
    int errors = 0;
    auto failing = frame();
    failing->addEventListener(ImageLoader::IoError, [&](platform::display::Event&) { ++errors; });
    failing->setSource(address(3));
    fetches.answerAll(false);
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(failing->isLoaded());
    EXPECT_FALSE(ZorImageLoaderCache::isCached(address(3)));
    frame()->setSource(address(3));
    EXPECT_EQ(fetches.requests[address(3)], 2);  // a later request tries the network again
    fetches.answerAll();

    frame()->setSource(address(4));
    fetches.answerAll();
    ZorImageLoaderCache::remove(address(3));
    // Removing an address that was not stored must leave the other entries alone.
    ZorImageLoaderCache::remove("http://never.cached/");
    EXPECT_FALSE(ZorImageLoaderCache::isCached(address(3)));
    EXPECT_TRUE(ZorImageLoaderCache::isCached(address(4)));
    ZorImageLoaderCache::clear();
    EXPECT_EQ(ZorImageLoaderCache::cachedCount(), 0u);
}

}  // namespace
}  // namespace zor
