/*
 * Checks how ImageLoader turns a source into a shown picture and events, with no network or event
 * loop. FakeFetcher holds back the requests, and a test answers them by index in the order it
 * likes, which is how overlapping loads are played out. An answer runs the loader's callback
 * directly, so its effects can be checked on the next line. Events records what the loader
 * reports, and LoaderTest wires the three together. The last test uses a subclass that supplies
 * pictures from a shared store instead of fetching them again.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "platform/controls/ImageLoader.h"

namespace platform::controls {
namespace {

using display::Bitmap;
using display::Event;
using display::Texture;
using testing::FakeFetcher;

// Both are opaque, with alpha in the lowest byte. shownColor leaves the alpha out, so kRed is
// compared as 0xff0000 and kBlue as 0x0000ff.
constexpr std::uint32_t kRed = 0xff0000ff;
constexpr std::uint32_t kBlue = 0x0000ffff;

// The first pixel's red, green and blue of the picture shown, as 0xRRGGBB; 0 when none.
std::uint32_t shownColor(const ImageLoader& loader) {
    // Black would give 0 as well, which is why the tests use red and blue.
    if (!loader.texture()) {
        return 0;
    }
    const std::uint8_t* p = loader.texture()->bitmap().pixel(0, 0);
    // The bytes lie in the order red, green, blue: ff 00 00 becomes 0xff0000. The first two are
    // widened before the shift.
    return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
}

// Counts the three events of a loader and keeps the last error message.
struct Events {
    // The listeners hold the address of this object. It must not be copied or moved, and it must
    // still exist when the loader dispatches, or the listeners must have been removed by then.
    explicit Events(ImageLoader& loader) {
        loader.addEventListener(Event::Complete, [this](Event&) { ++complete; });
        for (const char* type : {ImageLoader::IoError, ImageLoader::SecurityError}) {
            loader.addEventListener(type, [this](Event& event) {
                errors.push_back(event.type());
                // An event without a string leaves the last message as it was.
                if (const auto* text = event.dataAs<std::string>()) {
                    message = *text;
                }
            });
        }
    }
    int complete = 0;
    std::vector<std::string> errors;
    std::string message;
};

struct LoaderTest : ::testing::Test {
    // The body runs after the members are built, so the fake and the loader both exist here. The
    // events member needs the loader too and is therefore declared after it.
    LoaderTest() { loader->setFetcher(fake.fetcher()); }

    FakeFetcher fake;
    std::shared_ptr<ImageLoader> loader = std::make_shared<ImageLoader>(68, 68);
    Events events{*loader};
};

TEST_F(LoaderTest, AFetchedPictureIsShownScaledToTheFrameAndReported) {
    loader->setSource("https://pictures.example/a.png");
    ASSERT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.requests[0].address, "https://pictures.example/a.png");
    EXPECT_TRUE(loader->isLoading());
    EXPECT_FALSE(loader->isLoaded());

    // The picture is 10 × 20 and the frame 68 × 68. The texture keeps its 10 pixels of width while
    // the child is stretched to 68 both ways, so the proportions are not kept.
    fake.answerPicture(0, 10, 20, kRed);
    EXPECT_EQ(events.complete, 1);
    EXPECT_TRUE(loader->isLoaded());
    EXPECT_FALSE(loader->isLoading());
    EXPECT_EQ(loader->texture()->pixelWidth(), 10);
    EXPECT_EQ(shownColor(*loader), 0xff0000u);
    ASSERT_EQ(loader->numChildren(), 1);
    EXPECT_FLOAT_EQ(loader->getChildAt(0)->width(), 68);
    EXPECT_FLOAT_EQ(loader->getChildAt(0)->height(), 68);
    EXPECT_FLOAT_EQ(loader->width(), 68);
    EXPECT_EQ(loader->lastNetworkAddress(), "https://pictures.example/a.png");
}

TEST_F(LoaderTest, FailuresAreReportedByKindAndLeaveTheFrameEmpty) {
    struct Case {
        FetchResult result;
        std::string event;
    };
    // In the last two cases the fetch succeeds but the bytes, garbage or none, are no picture. The
    // loader must turn that into an ioError with a message of its own, since the result brings
    // none.
    const std::vector<Case> cases = {
        {{FetchStatus::IoError, {}, "HTTP status 404"}, ImageLoader::IoError},
        {{FetchStatus::SecurityError, {}, "certificate"}, ImageLoader::SecurityError},
        {{FetchStatus::Ok, "this is not a picture", {}}, ImageLoader::IoError},
        {{FetchStatus::Ok, {}, {}}, ImageLoader::IoError},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The listeners of the iteration before are gone with it: none may hear this one.
        loader->removeEventListeners();
        // A picture from before must not stay up once the new source fails.
        loader->setSource(Texture::fromBitmap(Bitmap::filled(4, 4, kBlue)));
        // Made after the blue texture was set, because a texture source reports Complete at once
        // and would be counted here.
        Events counted(*loader);
        loader->setSource("http://host/" + std::to_string(i) + ".png");
        // One request is added per iteration, so the newest is the last in the list.
        fake.answer(fake.requests.size() - 1, cases[i].result);
        EXPECT_EQ(counted.complete, 0) << i;
        EXPECT_EQ(counted.errors, std::vector<std::string>{cases[i].event}) << i;
        EXPECT_FALSE(counted.message.empty()) << i;
        EXPECT_FALSE(loader->isLoaded()) << i;
        EXPECT_EQ(loader->numChildren(), 0) << i;
        EXPECT_TRUE(loader->lastNetworkAddress().empty()) << i;
    }
}

TEST_F(LoaderTest, ANewerSourceWinsWhicheverLoadEndsFirst) {
    loader->setSource("http://host/old.png");
    loader->setSource("http://host/new.png");
    ASSERT_EQ(fake.requests.size(), 2u);
    // The newer load is answered first and shows blue. The red answer to the older one must then
    // change nothing and raise no second Complete.
    fake.answerPicture(1, 2, 2, kBlue);
    fake.answerPicture(0, 2, 2, kRed);
    EXPECT_EQ(shownColor(*loader), 0x0000ffu);
    EXPECT_EQ(events.complete, 1);

    // The other way round: the old answer arrives first and is dropped.
    loader->setSource("http://host/third.png");
    loader->setSource("http://host/fourth.png");
    // An outdated failure is as silent as an outdated picture: no error event, and the newer load
    // is still under way.
    fake.answer(2, {FetchStatus::IoError, {}, "gone"});
    EXPECT_TRUE(events.errors.empty());
    EXPECT_TRUE(loader->isLoading());
    fake.answerPicture(3, 2, 2, kRed);
    EXPECT_EQ(shownColor(*loader), 0xff0000u);
    EXPECT_EQ(events.complete, 2);
    EXPECT_EQ(loader->lastNetworkAddress(), "http://host/fourth.png");
}

TEST_F(LoaderTest, TheSameAddressIsNotFetchedTwiceUnlessItFailed) {
    loader->setSource("http://host/a.png");
    loader->setSource("http://host/a.png");  // still loading
    EXPECT_EQ(fake.requests.size(), 1u);
    fake.answerPicture(0, 2, 2, kRed);
    loader->setSource("http://host/a.png");  // shown
    EXPECT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(events.complete, 1);

    // A failed address is not remembered as the current one, so setting it again asks anew: one
    // request for a.png and two for b.png make three.
    loader->setSource("http://host/b.png");
    fake.answer(1, {FetchStatus::IoError, {}, "down"});
    loader->setSource("http://host/b.png");
    EXPECT_EQ(fake.requests.size(), 3u);
}

TEST_F(LoaderTest, ATextureSourceShowsAtOnceAndOverridesALoadInFlight) {
    loader->setSource("http://host/a.png");
    const auto texture = Texture::fromBitmap(Bitmap::filled(8, 8, kBlue));
    loader->setSource(texture);
    EXPECT_EQ(events.complete, 1);
    // The very texture object given is shown, not a copy, and it is scaled to the frame like a
    // fetched picture.
    EXPECT_EQ(loader->texture(), texture);
    EXPECT_FALSE(loader->isLoading());
    EXPECT_FLOAT_EQ(loader->getChildAt(0)->width(), 68);

    // The answer to the load that the texture replaced arrives late and is dropped.
    fake.answerPicture(0, 2, 2, kRed);
    EXPECT_EQ(loader->texture(), texture);
    EXPECT_EQ(events.complete, 1);
    EXPECT_EQ(fake.requests.size(), 1u);
}

TEST_F(LoaderTest, ClearingOrDroppingTheFrameIgnoresTheLoadInFlight) {
    loader->setSource("http://host/a.png");
    loader->clearSource();
    fake.answerPicture(0, 2, 2, kRed);
    EXPECT_FALSE(loader->isLoaded());
    EXPECT_EQ(events.complete, 0);

    loader->setSource("http://host/b.png");
    // Drops the test's pointer to the loader while the fake still holds the callback of request 1,
    // so that callback must not rely on the loader being alive.
    loader.reset();
    fake.answerPicture(1, 2, 2, kRed);  // the frame is gone: nothing to do, nothing to crash
}

TEST(ImageLoader, WithoutAFetcherAnAddressFailsAndTheDefaultOneIsUsedWhenSet) {
    // The default fetcher is shared by the whole program. It is cleared here for a known start and
    // again at the end, because the one set in between points to the local fake.
    ImageLoader::setDefaultFetcher({});
    auto loader = std::make_shared<ImageLoader>(10, 10);
    Events events(*loader);
    loader->setSource("http://host/a.png");
    // The error is reported before setSource returns, since nothing has run in between.
    EXPECT_EQ(events.errors, std::vector<std::string>{"ioError"});

    FakeFetcher fake;
    ImageLoader::setDefaultFetcher(fake.fetcher());
    // The loader was made before the default was set, so the default is looked up when a load
    // starts, not at construction.
    loader->setSource("http://host/b.png");
    EXPECT_EQ(fake.requests.size(), 1u);
    ImageLoader::setDefaultFetcher({});
}

// A frame that answers from a shared store and fills it with what it fetches.
class StoringLoader : public ImageLoader {
  public:
    using Store = std::map<std::string, std::shared_ptr<const Bitmap>>;
    StoringLoader(std::shared_ptr<Store> store) : ImageLoader(68, 68), store_(std::move(store)) {}
    int stored = 0;

  protected:
    bool supplyPicture(const std::string& address) override {
        const auto found = store_->find(address);
        if (found == store_->end()) {
            return false;
        }
        showPicture(*found->second);
        return true;
    }
    void pictureFetched(const std::string& address,
                        const std::shared_ptr<const Bitmap>& picture) override {
        // emplace leaves an existing entry alone, so the count grows for new addresses and not for
        // repeated ones.
        stored += store_->emplace(address, picture).second ? 1 : 0;
    }

  private:
    std::shared_ptr<Store> store_;
};

TEST(ImageLoader, ASubclassCanSupplyThePictureAndIsToldOfEveryFetch) {
    auto store = std::make_shared<StoringLoader::Store>();
    FakeFetcher fake;
    auto first = std::make_shared<StoringLoader>(store);
    auto second = std::make_shared<StoringLoader>(store);
    first->setFetcher(fake.fetcher());
    second->setFetcher(fake.fetcher());
    Events secondEvents(*second);

    first->setSource("http://host/face.png");
    fake.answerPicture(0, 3, 3, kRed);
    EXPECT_EQ(first->stored, 1);

    // The store now holds the picture, so the second loader shows it without a request and still
    // reports Complete.
    second->setSource("http://host/face.png");
    EXPECT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(secondEvents.complete, 1);
    EXPECT_EQ(shownColor(*second), 0xff0000u);
    EXPECT_NE(second->texture(), first->texture());  // each frame has a texture of its own
    // A supplied picture did not come over the network, so no network address is recorded for it.
    EXPECT_TRUE(second->lastNetworkAddress().empty());
}

}  // namespace
}  // namespace platform::controls
