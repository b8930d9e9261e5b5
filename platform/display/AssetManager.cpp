/*
 * Turns queued folders into named textures and sounds, a few files at a time. loadQueue lists the
 * files and sets up one LoadJob; runSlice works through its list in order, slice after slice,
 * until the job is done. Pictures come decoded from a DecodeBatch and become textures here,
 * followed by the frames of a .json beside them, while sounds are loaded directly. Both end in
 * maps keyed by name, where a later entry replaces an earlier one. job_ doubles as the sign that a
 * load is running, and a posted slice that no longer matches it does nothing.
 */
#include "platform/display/AssetManager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "platform/display/ImageDecoder.h"
#include "platform/runtime/Log.h"

namespace platform::display {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

enum class FileKind { Picture, Sound, Other };

// Judges by the extension alone, in any letter case, so .PNG counts as a picture. The characters
// go through unsigned char because tolower is undefined for negative values.
FileKind kindOf(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png" || extension == ".jpg" || extension == ".jpeg") {
        return FileKind::Picture;
    }
    if (extension == ".mp3" || extension == ".wav" || extension == ".ogg") {
        return FileKind::Sound;
    }
    return FileKind::Other;
}

// A frame is either the rectangle itself or, as sheet packers write it, under "frame".
std::optional<Texture::Region> frameRegion(const nlohmann::json& entry) {
    const nlohmann::json& rect = entry.contains("frame") ? entry["frame"] : entry;
    for (const char* field : {"x", "y", "w", "h"}) {
        // A missing or non-numeric field rejects the whole frame before get could throw, and so
        // does a rect that is not an object, since contains is then false. Fractions pass and are
        // cut off below: an x of 12.7 becomes 12.
        if (!rect.contains(field) || !rect[field].is_number()) {
            return std::nullopt;
        }
    }
    return Texture::Region{rect["x"].get<int>(), rect["y"].get<int>(), rect["w"].get<int>(),
                           rect["h"].get<int>()};
}

// The picture and sound files of the folders, each folder's sorted, in the folders' order.
std::vector<std::filesystem::path> listFiles(const std::vector<std::filesystem::path>& folders) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            Log::warning(
                logLine("AssetManager - loadQueue(", folder.string(), "): missing folder"));
            continue;
        }
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.is_regular_file(error) && kindOf(entry.path()) != FileKind::Other) {
                found.push_back(entry.path());
            }
        }
        std::sort(found.begin(), found.end());  // a stable order makes name clashes predictable
        // Sorting stays within a folder, so a later folder's file replaces a same-named one from
        // an earlier folder. Within one folder a.png comes after a.jpg and takes the name a.
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

std::vector<std::filesystem::path> picturesAmong(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> pictures;
    std::copy_if(
        files.begin(), files.end(), std::back_inserter(pictures),
        [](const std::filesystem::path& file) { return kindOf(file) == FileKind::Picture; });
    return pictures;
}

}  // namespace

// State of one load, shared by its slices. files and pictureIndex run in parallel, and pictures
// holds the picture subset in the same order.
struct AssetManager::LoadJob {
    std::vector<std::filesystem::path> files;
    size_t done = 0;
    Progress onProgress;
    // The pictures among the files, decoded on threads of their own from the start; the slices
    // make their textures in file order as they become ready.
    std::shared_ptr<DecodeBatch> pictures;
    // For each file, its place in `pictures` (pictures only).
    std::vector<std::size_t> pictureIndex;
};

AssetManager::AssetManager(float scaleFactor, std::shared_ptr<platform::runtime::Audio> audio,
                           PostNextFrame postNextFrame)
    : scaleFactor_(scaleFactor > 0 ? scaleFactor : 1.0f),
      audio_(std::move(audio)),
      postNextFrame_(std::move(postNextFrame)),
      missingTexture_(Texture::empty()) {}

AssetManager::~AssetManager() = default;

void AssetManager::enqueueFolder(std::filesystem::path folder) {
    queue_.push_back(std::move(folder));
}

// Lists the files exactly as loadQueue does, since the results are only used if both picture lists
// turn out equal.
std::shared_ptr<DecodeBatch> AssetManager::startDecoding(
    const std::vector<std::filesystem::path>& folders) {
    return std::make_shared<DecodeBatch>(picturesAmong(listFiles(folders)));
}

void AssetManager::useDecoding(std::shared_ptr<DecodeBatch> pictures) {
    decodingAhead_ = std::move(pictures);
}

void AssetManager::setSliceLimits(int files, std::chrono::milliseconds budget) {
    filesPerSlice_ = std::max(1, files);
    sliceBudget_ = budget;
}

void AssetManager::loadQueue(Progress onProgress) {
    // A refused call drops its callback but leaves queue_ and any decoding ahead in place for a
    // later loadQueue.
    if (job_) {
        Log::warning("AssetManager - loadQueue(): a load is already under way");
        return;
    }
    job_ = std::make_shared<LoadJob>();
    job_->files = listFiles(queue_);
    queue_.clear();
    job_->onProgress = std::move(onProgress);
    std::size_t pictureCount = 0;
    for (const std::filesystem::path& file : job_->files) {
        // For a.png, b.mp3, c.png the indexes come out as 0, 1, 1: each is the number of pictures
        // before the file. The value stored for a sound is never read.
        job_->pictureIndex.push_back(pictureCount);
        pictureCount += kindOf(file) == FileKind::Picture ? 1 : 0;
    }
    std::vector<std::filesystem::path> pictures = picturesAmong(job_->files);
    const std::shared_ptr<DecodeBatch> ahead = std::exchange(decodingAhead_, nullptr);
    // Order counts as well as content, because pictureIndex addresses the batch by position.
    if (ahead && ahead->files() == pictures) {
        job_->pictures = ahead;
    } else {
        if (ahead) {
            Log::debug("AssetManager - loadQueue(): the pictures decoded ahead are other files");
        }
        job_->pictures = std::make_shared<DecodeBatch>(std::move(pictures));
    }
    const std::weak_ptr<LoadJob> weakJob = job_;
    if (!postNextFrame_) {
        // Each pass runs one slice. The loop ends when the last slice, or a purge in the progress
        // callback, clears job_; comparing with weakJob keeps it off a job started meanwhile.
        while (job_ && weakJob.lock() == job_) {
            runSlice(weakJob);
        }
        return;
    }
    postNextFrame_([this, weakJob] { runSlice(weakJob); });
}

void AssetManager::runSlice(const std::weak_ptr<LoadJob>& weakJob) {
    // Holding the job here keeps it alive through the callback at the end, even after job_ is
    // reset.
    const std::shared_ptr<LoadJob> job = weakJob.lock();
    if (!job || job != job_) {
        return;  // purged, or the manager started over
    }
    const auto started = std::chrono::steady_clock::now();
    int loadedNow = 0;
    while (job->done < job->files.size()) {
        const std::filesystem::path& file = job->files[job->done];
        if (kindOf(file) == FileKind::Picture) {
            // A picture not decoded yet is waited for within the slice's budget; loading all
            // at once waits as long as it takes.
            const auto spent = std::chrono::steady_clock::now() - started;
            // With a budget of 8 ms and 5 ms spent, at most 3 ms remain for waiting; the lower
            // bound of zero keeps an overspent slice from passing a negative wait.
            const std::chrono::steady_clock::duration wait =
                postNextFrame_ ? std::max<std::chrono::steady_clock::duration>(
                                     sliceBudget_ - spent, std::chrono::steady_clock::duration(0))
                               : std::chrono::steady_clock::duration(std::chrono::hours(1));
            std::optional<Bitmap> bitmap;
            // Not ready yet: the slice ends with done unchanged, so the next one asks for this
            // picture again and file order is kept.
            if (!job->pictures->take(job->pictureIndex[job->done], wait, bitmap)) {
                break;
            }
            addPicture(file, file.stem().string(), std::move(bitmap));
        } else {
            loadSound(file, file.stem().string());
        }
        ++job->done;
        ++loadedNow;
        // Checked after the file, so one slow file may overrun the budget, but a slice with a
        // ready file still moves forward.
        if (loadedNow >= filesPerSlice_ ||
            std::chrono::steady_clock::now() - started >= sliceBudget_) {
            break;
        }
    }
    const bool finished = job->done == job->files.size();
    // An empty list is finished at once and takes the fixed 1.0, which avoids dividing zero by
    // zero.
    const double ratio =
        finished ? 1.0 : static_cast<double>(job->done) / static_cast<double>(job->files.size());
    if (finished) {
        job_.reset();  // the progress callback may queue and load again
    } else if (postNextFrame_) {
        postNextFrame_([this, weakJob] { runSlice(weakJob); });
    }
    // A slice that only waited stays quiet, while the end is reported even when no file was
    // loaded.
    if (job->onProgress && (loadedNow > 0 || finished)) {
        job->onProgress(ratio);
    }
}

void AssetManager::addPicture(const std::filesystem::path& file, const std::string& name,
                              std::optional<Bitmap> bitmap) {
    if (!bitmap) {
        Log::warning(logLine("AssetManager - load(", file.string(), "): skipped"));
        return;
    }
    std::shared_ptr<Texture> texture = Texture::fromBitmap(std::move(*bitmap), scaleFactor_);
    registerTexture(name, texture, file);
    std::filesystem::path description = file;
    description.replace_extension(".json");
    std::error_code error;
    if (std::filesystem::is_regular_file(description, error)) {
        loadSpriteSheet(description, texture);
    }
}

void AssetManager::loadSpriteSheet(const std::filesystem::path& description,
                                   const std::shared_ptr<Texture>& sheet) {
    std::ifstream input(description);
    // With exceptions turned off, unreadable or malformed input yields a discarded value, which
    // the test below catches together with a wrong layout. The sheet's own texture stays
    // registered then.
    const nlohmann::json document = nlohmann::json::parse(input, nullptr, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("frames") ||
        !document["frames"].is_object()) {
        Log::warning(logLine("AssetManager - load(", description.string(),
                             "): not a sprite sheet description"));
        return;
    }
    for (const auto& [frameName, entry] : document["frames"].items()) {
        const std::optional<Texture::Region> region =
            entry.is_object() ? frameRegion(entry) : std::nullopt;
        if (!region) {
            Log::warning(logLine("AssetManager - load(", description.string(), "): frame ",
                                 frameName, " has no x, y, w and h"));
            continue;
        }
        // Frame names are used exactly as written, including any extension, unlike file names. One
        // bad frame is left out without losing the others.
        registerTexture(frameName, Texture::region(sheet, *region), description);
    }
}

// Without audio the name is still stored with a null effect, so hasSound is true and playSound
// stays quiet without a warning. A file that fails to load is not stored, and an earlier sound of
// that name remains.
void AssetManager::loadSound(const std::filesystem::path& file, const std::string& name) {
    std::shared_ptr<platform::runtime::SoundEffect> effect;
    if (audio_) {
        effect = audio_->loadEffect(file.string());
        if (!effect) {
            Log::warning(logLine("AssetManager - load(", file.string(), "): skipped"));
            return;
        }
    }
    sounds_[name] = std::move(effect);
    if (verbose_) {
        Log::info(logLine("AssetManager - load(", name, "): sound ", file.string()));
    }
}

void AssetManager::registerTexture(const std::string& name, std::shared_ptr<Texture> texture,
                                   const std::filesystem::path& source) {
    if (textures_.contains(name)) {
        Log::debug(logLine("AssetManager - load(", name, "): replaced by ", source.string()));
    }
    if (verbose_) {
        Log::info(logLine("AssetManager - load(", name, "): ", texture->pixelWidth(), "x",
                          texture->pixelHeight(), " from ", source.string()));
    }
    textures_[name] = std::move(texture);
}

std::shared_ptr<Texture> AssetManager::getTexture(const std::string& name) {
    if (const auto found = textures_.find(name); found != textures_.end()) {
        return found->second;
    }
    // insert tells whether the name is new, which limits the warning to one per name until purge
    // clears the set.
    if (reportedMissingTextures_.insert(name).second) {
        Log::warning(logLine("AssetManager - getTexture(", name, "): missing"));
    }
    return missingTexture_;
}

bool AssetManager::hasTexture(const std::string& name) const {
    return textures_.contains(name);
}

std::vector<std::string> AssetManager::textureNames() const {
    std::vector<std::string> names;
    names.reserve(textures_.size());
    for (const auto& entry : textures_) {
        names.push_back(entry.first);
    }
    return names;
}

void AssetManager::addTexture(const std::string& name, std::shared_ptr<Texture> texture) {
    // Null is refused so that getTexture can promise a texture for every name it finds.
    if (!texture) {
        Log::warning(logLine("AssetManager - addTexture(", name, "): no texture"));
        return;
    }
    textures_[name] = std::move(texture);
}

void AssetManager::playSound(const std::string& name) {
    const auto found = sounds_.find(name);
    if (found == sounds_.end()) {
        if (reportedMissingSounds_.insert(name).second) {
            Log::warning(logLine("AssetManager - playSound(", name, "): missing"));
        }
        return;
    }
    if (audio_ && found->second) {
        audio_->playEffect(*found->second);
    }
}

bool AssetManager::hasSound(const std::string& name) const {
    return sounds_.contains(name);
}

// Dropping job_ is what cancels a load: a slice already posted can no longer lock it. Clearing the
// reported names lets a missing one be logged again.
void AssetManager::purge() {
    job_.reset();
    decodingAhead_.reset();
    queue_.clear();
    textures_.clear();
    sounds_.clear();
    reportedMissingTextures_.clear();
    reportedMissingSounds_.clear();
}

}  // namespace platform::display
