#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/display/DecodeBatch.h"
#include "platform/display/Texture.h"
#include "platform/runtime/Audio.h"

namespace platform::display {

// Loads the pictures and sound effects of queued folders and hands them out by name (the file
// name without its extension). Loading runs a slice of files per frame, so the loading screen
// keeps drawing and its progress bar moves. A picture with a same-named .json beside it is a
// sprite sheet whose frames become textures of their own. Nothing here fails loudly: a missing
// folder, a corrupt file or an unknown name gives a log line and an empty picture or silence.
class AssetManager {
  public:
    // Runs a function on the next iteration of the event loop.
    using PostNextFrame = std::function<void(std::function<void()>)>;
    // Receives the ratio of files loaded, from above 0 up to exactly 1.
    using Progress = std::function<void(double ratio)>;

    // `scaleFactor` is pixels per stage unit of the pictures (1 for "hd", 0.5 for "sd"); a null
    // `audio` keeps every sound silent. Without `postNextFrame` loadQueue loads all at once.
    AssetManager(float scaleFactor, std::shared_ptr<platform::runtime::Audio> audio,
                 PostNextFrame postNextFrame);
    ~AssetManager();
    AssetManager(const AssetManager&) = delete;
    AssetManager& operator=(const AssetManager&) = delete;

    // Pixels per stage unit of the loaded pictures.
    float scaleFactor() const { return scaleFactor_; }

    // Remembers a folder for the next loadQueue; its files are read only then (not recursively).
    void enqueueFolder(std::filesystem::path folder);
    // Starts decoding the pictures that a loadQueue of `folders` would load, on threads of their
    // own, so that the work can begin before a manager exists (while the window opens).
    static std::shared_ptr<DecodeBatch> startDecoding(
        const std::vector<std::filesystem::path>& folders);
    // Hands over pictures decoding ahead (startDecoding): the next loadQueue takes their results
    // when it finds exactly those picture files, and decodes anew when the folders differ.
    void useDecoding(std::shared_ptr<DecodeBatch> pictures);
    // Loads every queued folder over the coming frames; `onProgress` hears after each slice and
    // finally exactly 1.0, once (on the next frame when there is nothing to load).
    void loadQueue(Progress onProgress);
    // Whether a loadQueue has not reported 1.0 yet.
    bool loading() const { return job_ != nullptr; }
    // At most `files` files and about `budget` of work per frame, whichever ends a slice first.
    void setSliceLimits(int files, std::chrono::milliseconds budget);

    // The named texture, or (logged once per name) a shared empty one; never null.
    std::shared_ptr<Texture> getTexture(const std::string& name);
    // Whether a texture of that name is loaded or added.
    bool hasTexture(const std::string& name) const;
    // The names of every texture, sorted.
    std::vector<std::string> textureNames() const;
    // Registers a picture that does not come from a folder (the built-in ones).
    void addTexture(const std::string& name, std::shared_ptr<Texture> texture);

    // Plays the named sound effect; an unknown name is logged once and stays silent.
    void playSound(const std::string& name);
    // Whether a sound of that name was loaded.
    bool hasSound(const std::string& name) const;

    // Logs a line for every file loaded.
    void setVerbose(bool verbose) { verbose_ = verbose; }
    // Forgets every texture, sound and queued folder; a load under way stops without reporting.
    void purge();

  private:
    struct LoadJob;

    void runSlice(const std::weak_ptr<LoadJob>& weakJob);
    void addPicture(const std::filesystem::path& file, const std::string& name,
                    std::optional<Bitmap> bitmap);
    void loadSpriteSheet(const std::filesystem::path& description,
                         const std::shared_ptr<Texture>& sheet);
    void loadSound(const std::filesystem::path& file, const std::string& name);
    void registerTexture(const std::string& name, std::shared_ptr<Texture> texture,
                         const std::filesystem::path& source);

    float scaleFactor_;
    std::shared_ptr<platform::runtime::Audio> audio_;
    PostNextFrame postNextFrame_;
    bool verbose_ = false;
    int filesPerSlice_ = 4;
    std::chrono::milliseconds sliceBudget_{8};

    std::vector<std::filesystem::path> queue_;
    std::shared_ptr<DecodeBatch> decodingAhead_;  // for the next loadQueue, if its files match
    std::shared_ptr<LoadJob> job_;                // slices posted to the loop hold it weakly
    std::map<std::string, std::shared_ptr<Texture>> textures_;
    // A null effect is a sound that exists but cannot be heard (no audio output).
    std::map<std::string, std::shared_ptr<platform::runtime::SoundEffect>> sounds_;
    std::shared_ptr<Texture> missingTexture_;
    std::set<std::string> reportedMissingTextures_;
    std::set<std::string> reportedMissingSounds_;
};

}  // namespace platform::display
