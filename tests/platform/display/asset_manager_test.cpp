/*
 * Runs AssetManager against real files in a temporary folder, with a recording audio output and a
 * frame loop that the tests turn by hand. The fixture writes the sound and hd folders, makeManager
 * queues them, and loadAll starts the load and runs frames until nothing is posted any more. The
 * tests then look at the progress ratios, the resolved names, the played sounds and the log.
 * Folders have to be queued before loadQueue is called, and a LogCapture has to exist before the
 * step whose lines it should see.
 */
#include "platform/display/AssetManager.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "MediaTestSupport.h"
#include "platform/display/ImageDecoder.h"

namespace platform::display {
namespace {

using testing::fixture;
using testing::LogCapture;
using testing::TempFolder;

// Stands in for the event loop: functions posted during one frame run on the next.
class FrameQueue {
  public:
    AssetManager::PostNextFrame poster() {
        // The returned function keeps a pointer to this queue, so the queue must outlive the
        // managers that post to it. The fixture holds it as a member while managers are locals of
        // the tests, which are destroyed first.
        return [this](std::function<void()> work) { pending_.push_back(std::move(work)); };
    }
    // Runs what was posted before this frame; false when nothing was waiting.
    bool runFrame() {
        std::deque<std::function<void()>> due;
        // Emptying pending_ before running anything sends work posted by these functions to the
        // next frame. Looping over pending_ directly would let a push_back invalidate the
        // iterators of the running loop.
        due.swap(pending_);
        for (auto& work : due) {
            work();
        }
        // The functions stay in due after they have run, so this still tells whether the frame had
        // work.
        return !due.empty();
    }
    size_t pending() const { return pending_.size(); }

  private:
    std::deque<std::function<void()>> pending_;
};

// Records what the manager asks of the sound output; a file whose text starts with "corrupt"
// does not decode.
class FakeAudio : public platform::runtime::Audio {
  public:
    struct Effect : platform::runtime::SoundEffect {
        explicit Effect(std::string path) : path(std::move(path)) {}
        std::string path;
    };

    bool hasDevice() const override { return true; }
    std::shared_ptr<platform::runtime::SoundEffect> loadEffect(const std::string& path) override {
        std::ifstream input(path);
        std::string firstWord;
        // Reads up to the first white space, so "corrupt rustle" gives "corrupt" and the load
        // fails with null. A file that cannot be opened leaves the word empty and counts as
        // decoded.
        input >> firstWord;
        if (firstWord == "corrupt") {
            return nullptr;
        }
        return std::make_shared<Effect>(path);
    }
    void playEffect(const platform::runtime::SoundEffect& effect) override {
        // The cast relies on the effect having come from loadEffect above, which creates no other
        // type.
        played.push_back(static_cast<const Effect&>(effect).path);
    }
    void playMusic(const std::string&, int, std::function<void()>) override {}
    void stopMusic() override {}
    bool musicPlaying() const override { return false; }
    void poll() override {}

    std::vector<std::string> played;
};

void writeText(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the function returns.
    std::ofstream(path) << text;
}

void writePicture(const std::filesystem::path& path, int width, int height, std::uint32_t rgba) {
    // A failed ASSERT leaves only this helper, not the calling test, which carries on without the
    // picture.
    ASSERT_TRUE(ImageDecoder::encodePng(Bitmap::filled(width, height, rgba), path));
}

// A sprite sheet of two frames side by side: "left" red (10 × 10) and "right" green (20 × 10),
// at `pixelsPerUnit` times that size.
void writeSheet(const std::filesystem::path& folder, int pixelsPerUnitTimesTwo) {
    const int k = pixelsPerUnitTimesTwo;
    // With k = 2 the sheet is 30 × 10 pixels, with k = 1 it is 15 × 5. It starts out all red, so
    // the loop below has to repaint just the right frame.
    Bitmap sheet = Bitmap::filled(15 * k, 5 * k, 0xFF0000FF);
    for (int y = 0; y < sheet.height; ++y) {
        // Starts at the frame border, x = 10 for k = 2. Swapping red for green is enough, as blue
        // is already 0 and alpha already 255.
        for (int x = 5 * k; x < sheet.width; ++x) {
            std::uint8_t* pixel = sheet.pixel(x, y);
            pixel[0] = 0;
            pixel[1] = 255;
        }
    }
    ASSERT_TRUE(ImageDecoder::encodePng(sheet, folder / "sheet.png"));
    // The two frames use different layouts on purpose of coverage: "left" holds its rectangle
    // directly, "right" holds it in a nested "frame" object. Both must be understood for the frame
    // tests to pass.
    writeText(folder / "sheet.json",
              "{\"frames\": {\"left\": {\"x\": 0, \"y\": 0, \"w\": " + std::to_string(5 * k) +
                  ", \"h\": " + std::to_string(5 * k) + "}, \"right\": {\"frame\": {\"x\": " +
                  std::to_string(5 * k) + ", \"y\": 0, \"w\": " + std::to_string(10 * k) +
                  ", \"h\": " + std::to_string(5 * k) + "}}}}");
}

// The pictures of one resolution: `k` is pixels per unit times two (2 for hd, 1 for sd).
void writePictureFolder(const std::filesystem::path& folder, int k) {
    std::filesystem::create_directories(folder);
    // 40 × 20 pixels for k = 2 and 20 × 10 for k = 1.
    writePicture(folder / "btPlay.png", 20 * k, 10 * k, 0xFF0000FF);
    writePicture(folder / "bgMenu.png", 8 * k, 16 * k, 0x0000FFFF);
    writeSheet(folder, k);
    // copy_file throws when the target exists, so this function can run only once for a given
    // folder.
    std::filesystem::copy_file(fixture("corrupt.png"), folder / "broken.png");
    writeText(folder / "readme.txt", "not an asset");
}

void writeSoundFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    writeText(folder / "100.wav", "rock thud");
    writeText(folder / "transition.mp3", "whoosh");
    // The first word makes FakeAudio::loadEffect return null, so this file counts towards progress
    // but gives no sound.
    writeText(folder / "101.ogg", "corrupt rustle");
}

struct LoadRecord {
    // The reported values in the order they arrived.
    std::vector<double> ratios;
    int framesUntilDone = 0;
};

// Runs frames until the loop has nothing more to do, noting each progress report.
LoadRecord loadAll(AssetManager& assets, FrameQueue& frames) {
    LoadRecord record;
    // The callback refers to the local record, so the queue must be drained below before this
    // function returns.
    assets.loadQueue([&](double ratio) { record.ratios.push_back(ratio); });
    EXPECT_TRUE(record.ratios.empty()) << "progress is reported from frames, not from loadQueue";
    // The last call finds an empty queue and returns false, so it is not counted as a frame.
    while (frames.runFrame()) {
        ++record.framesUntilDone;
    }
    return record;
}

class AssetManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The sd folder is left out here; a test that loads at a scale below 1 writes it first.
        writePictureFolder(folder / "hd", 2);
        writeSoundFolder(folder / "e");
    }

    std::unique_ptr<AssetManager> makeManager(float scale = 1.0f) {
        auto assets = std::make_unique<AssetManager>(scale, audio, frames.poster());
        // Sounds are queued ahead of pictures, the same order in which the decoding test passes
        // its folders to startDecoding.
        assets->enqueueFolder(folder / "e");
        assets->enqueueFolder(scale < 1 ? folder / "sd" : folder / "hd");
        return assets;
    }

    TempFolder folder;
    FrameQueue frames;
    std::shared_ptr<FakeAudio> audio = std::make_shared<FakeAudio>();
};

TEST_F(AssetManagerTest, ProgressRisesOverSeveralFramesAndEndsInOneExactOne) {
    auto assets = makeManager();
    // The long time limit leaves the file count as the limit that ends a slice, so the result does
    // not depend on the speed of the machine.
    assets->setSliceLimits(2, std::chrono::milliseconds(1000));
    const LoadRecord record = loadAll(*assets, frames);

    // Seven files (three sounds, four pictures; the .json and .txt are not counted), two a frame.
    ASSERT_EQ(record.ratios.size(), 4u);
    EXPECT_EQ(record.framesUntilDone, 4);
    for (size_t i = 1; i < record.ratios.size(); ++i) {
        EXPECT_GT(record.ratios[i], record.ratios[i - 1]);
    }
    EXPECT_DOUBLE_EQ(record.ratios.front(), 2.0 / 7.0);
    EXPECT_EQ(record.ratios.back(), 1.0);
    // A caller can treat 1.0 as the signal that loading has finished, so it must not arrive twice.
    EXPECT_EQ(std::count(record.ratios.begin(), record.ratios.end(), 1.0), 1);
    EXPECT_FALSE(assets->loading());
}

TEST_F(AssetManagerTest, NamesResolveToPicturesAndSheetFrames) {
    auto assets = makeManager();
    loadAll(*assets, frames);

    // The names come sorted and without extension. The sheet is listed beside its frames, and the
    // undecodable "broken" is absent.
    EXPECT_EQ(assets->textureNames(),
              (std::vector<std::string>{"bgMenu", "btPlay", "left", "right", "sheet"}));
    const auto button = assets->getTexture("btPlay");
    EXPECT_EQ(button->pixelWidth(), 40);
    EXPECT_EQ(button->pixelHeight(), 20);
    EXPECT_EQ(button->bitmap().pixel(3, 3)[0], 255);

    const auto left = assets->getTexture("left");
    const auto right = assets->getTexture("right");
    EXPECT_EQ(left->pixelWidth(), 10);
    EXPECT_EQ(left->pixelHeight(), 10);
    EXPECT_EQ(right->pixelWidth(), 20);
    EXPECT_EQ(right->pixelHeight(), 10);
    EXPECT_EQ(&left->root(), assets->getTexture("sheet").get());  // the frames share the sheet
    EXPECT_EQ(right->bitmap().pixel(0, 0)[1], 255);               // green starts at its edge
    EXPECT_EQ(right->bitmap().pixel(0, 0)[0], 0);
    // The last pixel of the left frame is still red, so the frame does not reach into the green
    // part.
    EXPECT_EQ(left->bitmap().pixel(9, 9)[0], 255);
}

TEST_F(AssetManagerTest, CorruptFilesAreLoggedSkippedAndCounted) {
    auto assets = makeManager();
    LogCapture log;
    const LoadRecord record = loadAll(*assets, frames);
    EXPECT_EQ(record.ratios.back(), 1.0);
    EXPECT_FALSE(assets->hasTexture("broken"));
    EXPECT_FALSE(assets->hasSound("101"));
    EXPECT_EQ(log.linesWith("broken.png").size(), 2u);  // the decoder's reason, then the skip
    // One line for broken.png and one for 101.ogg. Files that load well add no such line unless
    // verbose is set.
    EXPECT_EQ(log.linesWith("AssetManager - load(").size(), 2u);
}

TEST_F(AssetManagerTest, MissingNamesGiveOneSharedEmptyTextureAndOneLogLine) {
    auto assets = makeManager();
    loadAll(*assets, frames);
    // Starts after the load, so the lines about the corrupt files are not captured.
    LogCapture log;
    const auto first = assets->getTexture("btNowhere");
    const auto second = assets->getTexture("btNowhere");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, assets->getTexture("alsoMissing"));
    EXPECT_FALSE(assets->hasTexture("btNowhere"));
    for (size_t i = 3; i < first->bitmap().pixels.size(); i += 4) {
        EXPECT_EQ(first->bitmap().pixels[i], 0);
    }
    // Two requests for the same name leave one line, so a lookup repeated in each frame cannot
    // flood the log.
    EXPECT_EQ(log.linesWith("AssetManager - getTexture(btNowhere): missing").size(), 1u);
    EXPECT_EQ(log.linesWith("alsoMissing").size(), 1u);
}

TEST_F(AssetManagerTest, SoundsPlayByNameAndUnknownOnesStaySilent) {
    auto assets = makeManager();
    loadAll(*assets, frames);
    EXPECT_TRUE(assets->hasSound("100"));
    EXPECT_TRUE(assets->hasSound("transition"));

    LogCapture log;
    assets->playSound("100");
    assets->playSound("nothing");
    assets->playSound("nothing");
    assets->playSound("101");  // did not decode
    // Of the four requests just "100" reaches the output; the unknown and the undecodable names
    // end before playEffect.
    ASSERT_EQ(audio->played.size(), 1u);
    EXPECT_EQ(std::filesystem::path(audio->played[0]).filename(), "100.wav");
    EXPECT_EQ(log.linesWith("playSound(nothing)").size(), 1u);
}

TEST_F(AssetManagerTest, HalfScalePicturesHaveHalfThePixelsAndTheSameUnitSize) {
    writePictureFolder(folder / "sd", 1);
    auto hd = makeManager(1.0f);
    auto sd = makeManager(0.5f);
    // Both managers post to the same queue, so the loads run one after the other to keep their
    // frame counts and reports apart.
    loadAll(*hd, frames);
    loadAll(*sd, frames);
    for (const std::string name : {"btPlay", "bgMenu", "left", "right"}) {
        SCOPED_TRACE(name);
        const auto big = hd->getTexture(name);
        const auto small = sd->getTexture(name);
        EXPECT_EQ(small->pixelWidth() * 2, big->pixelWidth());
        EXPECT_EQ(small->pixelHeight() * 2, big->pixelHeight());
        // Unit size is the pixel size divided by the manager's scale: 40 / 1.0 for hd and 20 / 0.5
        // for sd both give 40.
        EXPECT_FLOAT_EQ(small->width(), big->width());
        EXPECT_FLOAT_EQ(small->height(), big->height());
    }
    EXPECT_FLOAT_EQ(sd->getTexture("btPlay")->width(), 40);
}

TEST_F(AssetManagerTest, MissingFolderIsLoggedAndCountsAsDone) {
    AssetManager assets(1.0f, audio, frames.poster());
    // Queued first, to show that a missing folder does not keep the one after it from loading.
    assets.enqueueFolder(folder / "nowhere");
    assets.enqueueFolder(folder / "hd");
    LogCapture log;
    const LoadRecord record = loadAll(assets, frames);
    EXPECT_EQ(record.ratios.back(), 1.0);
    EXPECT_TRUE(assets.hasTexture("btPlay"));
    EXPECT_EQ(log.linesWith("nowhere").size(), 1u);
}

TEST_F(AssetManagerTest, EmptyQueueReportsOneOnTheNextFrame) {
    AssetManager assets(1.0f, audio, frames.poster());
    // Even with nothing queued the report comes from a posted function, so a caller waiting for
    // 1.0 is not left hanging and is not called back from inside loadQueue.
    const LoadRecord record = loadAll(assets, frames);
    EXPECT_EQ(record.ratios, std::vector<double>{1.0});
    EXPECT_EQ(record.framesUntilDone, 1);
}

TEST_F(AssetManagerTest, WithoutALoopEverythingLoadsAtOnce) {
    // Without a function to post with, loadQueue does the whole load before it returns, so the
    // checks need no frames.
    AssetManager assets(1.0f, audio, nullptr);
    assets.enqueueFolder(folder / "hd");
    std::vector<double> ratios;
    assets.loadQueue([&](double ratio) { ratios.push_back(ratio); });
    ASSERT_FALSE(ratios.empty());
    EXPECT_EQ(ratios.back(), 1.0);
    EXPECT_TRUE(assets.hasTexture("right"));
}

// Pictures decoded before the manager existed stand in for its own decoding when the load
// finds exactly their files; those of other folders (the other resolution) are not taken.
TEST_F(AssetManagerTest, PicturesDecodedAheadServeOnlyALoadOfTheSameFiles) {
    const std::shared_ptr<DecodeBatch> ahead =
        AssetManager::startDecoding({folder / "e", folder / "hd"});
    // Decoding must be over before the file is rewritten, or the batch might pick up the new
    // picture.
    ahead->waitForAll();
    // Rewritten after it was decoded: a load that decodes anew would see 6 pixels.
    writePicture(folder / "hd" / "btPlay.png", 6, 6, 0x00FF00FF);
    auto assets = makeManager();
    assets->useDecoding(ahead);
    EXPECT_EQ(loadAll(*assets, frames).ratios.back(), 1.0);
    // 40 is the width from before the rewrite, which proves that the batch was used.
    EXPECT_EQ(assets->getTexture("btPlay")->pixelWidth(), 40);
    EXPECT_TRUE(assets->hasTexture("right"));
    EXPECT_TRUE(assets->hasSound("100"));

    writePictureFolder(folder / "sd", 1);
    auto half = makeManager(0.5f);
    // This batch covers hd while the manager loads sd, so its pictures must be ignored: btPlay has
    // to be 20 pixels wide, not 40.
    half->useDecoding(AssetManager::startDecoding({folder / "e", folder / "hd"}));
    EXPECT_EQ(loadAll(*half, frames).ratios.back(), 1.0);
    EXPECT_EQ(half->getTexture("btPlay")->pixelWidth(), 20);
    EXPECT_EQ(half->getTexture("bgMenu")->pixelHeight(), 16);
}

TEST_F(AssetManagerTest, PurgeForgetsEverythingAndStopsALoadUnderWay) {
    auto assets = makeManager();
    // One file a frame makes sure that the purge below falls in the middle of the load.
    assets->setSliceLimits(1, std::chrono::milliseconds(1000));
    std::vector<double> ratios;
    assets->loadQueue([&](double ratio) { ratios.push_back(ratio); });
    frames.runFrame();
    ASSERT_EQ(ratios.size(), 1u);
    assets->purge();
    // Runs whatever the stopped load had already posted; it must neither report progress nor bring
    // a texture back.
    while (frames.runFrame()) {
    }
    EXPECT_EQ(ratios.size(), 1u);
    EXPECT_FALSE(assets->loading());
    EXPECT_TRUE(assets->textureNames().empty());
    EXPECT_FALSE(assets->hasSound("100"));

    // The manager is usable again afterwards.
    assets->enqueueFolder(folder / "hd");
    // The folder is queued again first because the purge also dropped the earlier load.
    EXPECT_EQ(loadAll(*assets, frames).ratios.back(), 1.0);
    EXPECT_TRUE(assets->hasTexture("btPlay"));
}

TEST_F(AssetManagerTest, BuiltInPicturesAndSilentOutputAndVerboseLines) {
    // With a null audio output nothing tries to decode the sounds, so even the corrupt 101 gets a
    // name.
    AssetManager assets(1.0f, nullptr, frames.poster());
    assets.enqueueFolder(folder / "e");
    assets.enqueueFolder(folder / "hd");
    assets.setVerbose(true);
    LogCapture log;
    loadAll(assets, frames);
    // With no sound output the names still exist and play as silence.
    EXPECT_TRUE(assets.hasSound("101"));
    assets.playSound("101");
    for (const std::string name : {"100", "transition", "btPlay", "bgMenu", "left", "right"}) {
        // Sheet frames get a line of their own, like whole files.
        EXPECT_EQ(log.linesWith("AssetManager - load(" + name + ")").size(), 1u) << name;
    }

    const auto splash = Texture::fromBitmap(Bitmap::filled(4, 4, 0xFFFFFFFF));
    assets.addTexture("splash", splash);
    // The very texture that was added comes back, not a copy.
    EXPECT_EQ(assets.getTexture("splash"), splash);
    EXPECT_TRUE(assets.hasTexture("splash"));
}

}  // namespace
}  // namespace platform::display
