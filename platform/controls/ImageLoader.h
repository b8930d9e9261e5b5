#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "platform/controls/ImageFetcher.h"
#include "platform/display/Bitmap.h"
#include "platform/display/DisplayObjectContainer.h"
#include "platform/display/Image.h"
#include "platform/display/Texture.h"

namespace platform::controls {

// A frame of a fixed size that shows one picture scaled to fill it. The picture comes from a
// texture or from an address (http://, https:// or a file), fetched and decoded on the event
// thread. It dispatches "complete" once the picture is shown, "ioError" when it cannot be
// fetched or decoded and "securityError" on a security failure (both with the message as data);
// after a failure nothing is shown. A new source overrides whatever an older load still in
// flight would have shown. A subclass can answer an address itself (from a cache, say) and is
// told of every picture fetched.
class ImageLoader : public display::DisplayObjectContainer {
  public:
    static constexpr const char* IoError = "ioError";
    static constexpr const char* SecurityError = "securityError";

    // Nothing, an address, or a texture.
    using Source = std::variant<std::monostate, std::string, std::shared_ptr<display::Texture>>;

    ImageLoader(float width, float height);
    ~ImageLoader() override;

    float frameWidth() const { return frameWidth_; }
    float frameHeight() const { return frameHeight_; }

    const Source& source() const { return source_; }
    // Loads the picture at the address; an empty address clears the frame. Setting the address
    // that is loading or shown already changes nothing.
    void setSource(const std::string& address);
    // Shows the texture at once and dispatches "complete"; none clears the frame.
    void setSource(std::shared_ptr<display::Texture> texture);
    // Shows nothing and forgets the source; a load in flight is ignored when it ends.
    void clearSource();

    // True while a picture is shown.
    bool isLoaded() const { return texture_ != nullptr; }
    // True while an address is being fetched.
    bool isLoading() const { return loading_; }
    // The texture shown, or none.
    const std::shared_ptr<display::Texture>& texture() const { return texture_; }
    // The address whose picture this frame fetched last (empty when forgotten).
    const std::string& lastNetworkAddress() const { return lastNetworkAddress_; }

    // The fetcher of this frame; none = the default one.
    void setFetcher(ImageFetcher fetcher) { fetcher_ = std::move(fetcher); }
    // The fetcher of every frame without its own; the application sets it once at start-up.
    static void setDefaultFetcher(ImageFetcher fetcher);
    static const ImageFetcher& defaultFetcher();

    display::Rectangle getBounds(const display::DisplayObject* targetSpace) const override;
    display::DisplayObject* hitTest(display::Point localPoint) override;
    void dispose() override;

  protected:
    // Asked whenever an address becomes the source, before anything is fetched. A subclass
    // that can show the picture itself does so with showPicture and returns true; then
    // nothing is fetched.
    virtual bool supplyPicture(const std::string& address);
    // Told of each picture fetched and decoded for `address`, after it has been shown.
    virtual void pictureFetched(const std::string& address,
                                const std::shared_ptr<const display::Bitmap>& picture);

    // Shows a texture made from the picture and dispatches "complete".
    void showPicture(const display::Bitmap& picture);
    // Drops the memory of the last fetched address, so that setting it again asks again.
    void forgetNetworkAddress() { lastNetworkAddress_.clear(); }

  private:
    void startFetch(const std::string& address);
    void onFetched(const std::string& address, FetchResult result);
    void show(std::shared_ptr<display::Texture> texture);
    void clearPicture();
    void fail(const char* eventType, const std::string& address, const std::string& message);

    float frameWidth_;
    float frameHeight_;
    Source source_;
    std::shared_ptr<display::Texture> texture_;
    std::shared_ptr<display::Image> image_;
    std::string lastNetworkAddress_;
    bool loading_ = false;
    // Counts the sources taken; a fetch that ends under an older count is stale.
    std::uint64_t generation_ = 0;
    // Fetches hold it weakly, so that one ending after the frame is gone does nothing.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    ImageFetcher fetcher_;
};

}  // namespace platform::controls
