/*
 * Shows one picture stretched to a fixed frame, from a texture at once or from an address after a
 * fetch and a decode. An address goes first to supplyPicture(), then through startFetch() to
 * onFetched(), and ends in show() or fail(), with an event either way. Taking a new source raises
 * generation_, and the callback of a fetch compares it with the count it started under, so late
 * answers are dropped.
 */
#include "platform/controls/ImageLoader.h"

#include <cstdint>
#include <span>

#include "platform/display/ImageDecoder.h"
#include "platform/runtime/Log.h"

namespace platform::controls {

using display::DisplayObject;
using display::Event;
using display::Point;
using display::Rectangle;
using display::Texture;

namespace {

// Built on first use, so the default fetcher can be set or read whatever order the program's
// static objects are constructed in.
ImageFetcher& sharedDefaultFetcher() {
    static ImageFetcher fetcher;
    return fetcher;
}

}  // namespace

ImageLoader::ImageLoader(float width, float height) : frameWidth_(width), frameHeight_(height) {}

ImageLoader::~ImageLoader() = default;

void ImageLoader::setDefaultFetcher(ImageFetcher fetcher) {
    sharedDefaultFetcher() = std::move(fetcher);
}

const ImageFetcher& ImageLoader::defaultFetcher() {
    return sharedDefaultFetcher();
}

void ImageLoader::setSource(const std::string& address) {
    if (address.empty()) {
        clearSource();
        return;
    }
    // After a failed load the frame is neither loading nor loaded, so setting the same address
    // again gets past this check and tries anew.
    const auto* current = std::get_if<std::string>(&source_);
    if (current != nullptr && *current == address && (loading_ || isLoaded())) {
        return;
    }
    ++generation_;
    loading_ = false;
    source_ = address;
    // Nothing of an earlier source stays up while this one loads: a leaderboard row must not
    // show another player's photo meanwhile.
    clearPicture();
    if (supplyPicture(address)) {
        return;
    }
    startFetch(address);
}

void ImageLoader::setSource(std::shared_ptr<Texture> texture) {
    if (!texture) {
        clearSource();
        return;
    }
    const auto* current = std::get_if<std::shared_ptr<Texture>>(&source_);
    if (current != nullptr && *current == texture && texture_ == texture) {
        return;
    }
    ++generation_;
    loading_ = false;
    source_ = texture;
    clearPicture();
    show(std::move(texture));
    dispatchEventWith(Event::Complete);
}

void ImageLoader::clearSource() {
    ++generation_;
    loading_ = false;
    source_ = std::monostate{};
    clearPicture();
}

bool ImageLoader::supplyPicture(const std::string&) {
    return false;
}

void ImageLoader::pictureFetched(const std::string&,
                                 const std::shared_ptr<const display::Bitmap>&) {}

void ImageLoader::showPicture(const display::Bitmap& picture) {
    loading_ = false;
    show(Texture::fromBitmap(picture));
    dispatchEventWith(Event::Complete);
}

void ImageLoader::startFetch(const std::string& address) {
    const ImageFetcher& fetch = fetcher_ ? fetcher_ : defaultFetcher();
    if (!fetch) {
        fail(IoError, address, "no image fetcher is set");
        return;
    }
    // Set before the call, so that a fetcher answering at once does not leave the flag stuck at
    // true.
    loading_ = true;
    const std::uint64_t generation = generation_;
    const std::weak_ptr<int> alive = alive_;
    fetch(address, [this, alive, generation, address](FetchResult result) {
        // The order matters: generation_ belongs to the frame and may be read only once `alive`
        // has shown that the frame still exists. If A is requested under count 1 and B raises it
        // to 2, the answer for A still carries 1 and is dropped.
        if (alive.expired() || generation != generation_) {
            return;  // the frame is gone, or took another source since
        }
        onFetched(address, std::move(result));
    });
}

void ImageLoader::onFetched(const std::string& address, FetchResult result) {
    loading_ = false;
    if (result.status != FetchStatus::Ok) {
        fail(result.status == FetchStatus::SecurityError ? SecurityError : IoError, address,
             result.message);
        return;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(result.bytes.data());
    auto decoded = display::ImageDecoder::decodeMemory(std::span(bytes, result.bytes.size()));
    if (!decoded || decoded->empty()) {
        fail(IoError, address, "not a picture");
        return;
    }
    const auto picture = std::make_shared<const display::Bitmap>(std::move(*decoded));
    show(Texture::fromBitmap(*picture));
    lastNetworkAddress_ = address;
    // A "complete" listener may drop the last owner of this frame.
    const std::weak_ptr<int> alive = alive_;
    const auto self = sharedFromThis();
    dispatchEventWith(Event::Complete);
    if (!alive.expired()) {
        pictureFetched(address, picture);
    }
}

void ImageLoader::show(std::shared_ptr<Texture> texture) {
    texture_ = std::move(texture);
    if (!image_) {
        image_ = std::make_shared<display::Image>(texture_);
        image_->setTouchable(false);
        addChild(image_);
    } else {
        image_->setTexture(texture_);
    }
    // The frame size goes on last, so it is what remains whatever size the texture gave the image;
    // the picture's proportions are not kept.
    image_->readjustSize();
    image_->setWidth(frameWidth_);
    image_->setHeight(frameHeight_);
}

void ImageLoader::clearPicture() {
    texture_.reset();
    lastNetworkAddress_.clear();
    if (image_) {
        removeChild(image_.get());
        image_.reset();
    }
}

// The picture is gone before the event goes out, so a listener already finds isLoaded() false.
void ImageLoader::fail(const char* eventType, const std::string& address,
                       const std::string& message) {
    clearPicture();
    runtime::Log::warning(
        runtime::logLine("ImageLoader - load(", addressForLog(address), ") failed: ", message));
    dispatchEventWith(eventType, false, message);
}

// The frame counts, not the picture, so the bounds are the same before, during and after a load.
Rectangle ImageLoader::getBounds(const DisplayObject* targetSpace) const {
    return getTransformationMatrix(targetSpace)
        .transform(Rectangle{0, 0, frameWidth_, frameHeight_});
}

DisplayObject* ImageLoader::hitTest(Point localPoint) {
    if (!isHitTestable()) {
        return nullptr;
    }
    return Rectangle{0, 0, frameWidth_, frameHeight_}.contains(localPoint) ? this : nullptr;
}

// Raising the count makes a fetch still in flight end without effect on the disposed frame.
void ImageLoader::dispose() {
    ++generation_;
    loading_ = false;
    clearPicture();
    DisplayObjectContainer::dispose();
}

}  // namespace platform::controls
