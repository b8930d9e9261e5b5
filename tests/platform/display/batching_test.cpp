/*
 * Draws small scenes on the headless backend and checks the recorded draw calls instead of a
 * picture on screen. Objects are added to the stage, frame() renders them, and the tests read back
 * the number of calls, their vertices and the texture pages behind them. Together they cover when
 * draws merge or split, clipping, the life of texture pages and recovery from a lost context.
 * frame() returns the backend's own list by reference, so values needed later are saved before the
 * next frame.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessScene.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

std::vector<std::shared_ptr<Texture>> someTextures(int count, int size = 64) {
    std::vector<std::shared_ptr<Texture>> textures;
    for (int i = 0; i < count; ++i) {
        // The top four bits of red run from 1 to 15 and the low byte keeps the colour opaque: i =
        // 0 gives 0x100000ff, i = 14 gives 0xf00000ff. Colours repeat after 15, but each texture
        // is still a separate object.
        textures.push_back(Texture::fromBitmap(Bitmap::filled(
            size, size, 0x10000000u * static_cast<std::uint32_t>(i % 15 + 1) | 0xff)));
    }
    return textures;
}

// 50 images of five textures in a grid.
std::vector<std::shared_ptr<Image>> addPictures(
    Stage& stage, const std::vector<std::shared_ptr<Texture>>& textures) {
    std::vector<std::shared_ptr<Image>> images;
    for (int i = 0; i < 50; ++i) {
        // Cycling through the textures makes neighbours in drawing order differ, so the images can
        // merge only if their textures share a page.
        auto image = stage.addChild(std::make_shared<Image>(textures[i % textures.size()]));
        // Ten columns and five rows, 90 apart; image 25 lands at (450, 180).
        image->setPosition(static_cast<float>(i % 10) * 90, static_cast<float>(i / 10) * 90);
        images.push_back(image);
    }
    return images;
}

TEST(Batching, FiftyPicturesFromOneAtlasPageDrawInOneCall) {
    HeadlessScene scene;
    addPictures(scene.stage(), someTextures(5));
    // Solid quads between them join the batch through the page's white pixel.
    scene.stage().addChildAt(std::make_shared<Quad>(1000, 50, 0x202020), 10);

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);
    // 50 images and one quad with four corners each make 204 vertices.
    EXPECT_EQ(draws[0].vertexCount, 51 * 4);
    EXPECT_EQ(draws[0].state.shader, Shader::Textured);
    EXPECT_EQ(scene.engine->lastFrameDrawCalls(), 1);
    EXPECT_EQ(scene.engine->renderSupport().textures().pages().size(), 1u);

    // The next frame uploads nothing new.
    const int uploads = scene.backend->uploadCount();
    scene.frame();
    EXPECT_EQ(scene.backend->uploadCount(), uploads);
}

TEST(Batching, ARealStateChangeSplitsTheBatch) {
    struct Case {
        const char* what;
        void (*change)(Image& middle);
    };
    for (const Case& c :
         {Case{"blend mode", [](Image& m) { m.setBlendMode(Blend::Add); }},
          Case{"smoothing", [](Image& m) { m.setSmoothing(false); }},
          Case{"another page", [](Image& m) {
                   // A picture 3000 pixels wide does not fit beside the small ones and so lands on
                   // a different page.
                   m.setTexture(Texture::fromBitmap(Bitmap::filled(3000, 10, 0xffffffff)));
               }}}) {
        // A new scene for each case keeps one change from affecting the next.
        HeadlessScene scene;
        const auto images = addPictures(scene.stage(), someTextures(5));
        // Image 25 has 25 images before it and 24 after it, so a split on both sides shows up as
        // exactly three calls.
        c.change(*images[25]);
        EXPECT_EQ(scene.frame().size(), 3u) << c.what;  // before, the changed one, after
    }
}

TEST(Batching, InvisibleAndTransparentObjectsDrawNothingAndAlphaIsPremultiplied) {
    HeadlessScene scene;
    auto hidden = scene.stage().addChild(std::make_shared<Quad>(10, 10));
    hidden->setVisible(false);
    auto clear = scene.stage().addChild(std::make_shared<Quad>(10, 10));
    clear->setAlpha(0);
    auto group = scene.stage().addChild(std::make_shared<Sprite>());
    // The group's alpha reaches the red quad through its parent; the quad's own alpha is left
    // alone. 255 × 0.5 = 127.5 rounds up to 128, or 0x80.
    group->setAlpha(0.5f);
    auto red = group->addChild(std::make_shared<Quad>(10, 10, 0xff0000));

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertexCount, 4);
    // 0xAABBGGRR: red at half opacity is premultiplied to r = 128, a = 128.
    EXPECT_EQ(draws[0].vertices[0].color, 0x80000080u);
}

TEST(Image, PerCornerTextureCoordinatesCutThePicture) {
    HeadlessScene scene;
    auto texture = Texture::fromBitmap(Bitmap::filled(400, 40, 0xffffffff));
    auto bar = scene.stage().addChild(std::make_shared<Image>(texture));
    // A bar at a quarter: a quarter as wide, and only the left quarter of the picture.
    bar->setScaleX(0.25f);
    // Changing the two right corners alone cuts the picture. Scaling without this would squeeze
    // the whole picture into the quarter width.
    bar->setTexCoords(Corner::TopRight, 0.25f, 0);
    bar->setTexCoords(Corner::BottomRight, 0.25f, 1);

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);
    const auto& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 4u);
    // Vertices run top left, top right, bottom left, bottom right, so 1 and 3 are the right edge
    // at 400 × 0.25 = 100.
    EXPECT_FLOAT_EQ(v[1].x, 100);
    EXPECT_FLOAT_EQ(v[3].x, 100);
    const float pageWidth = static_cast<float>(scene.engine->renderSupport().textures().pageSize());
    // The recorded u is a position on the page, not within the picture, so the differences are
    // measured from the left edge.
    const float left = v[0].u;
    // The picture is 400 pixels on the page; a quarter of it is 100 pixels.
    EXPECT_NEAR(v[1].u - left, 100 / pageWidth, 1e-6f);
    EXPECT_NEAR(v[3].u - left, 100 / pageWidth, 1e-6f);
    EXPECT_FLOAT_EQ(v[2].u, left);
    EXPECT_FLOAT_EQ(v[1].v, v[0].v);
}

TEST(Clipping, ChildrenAreCutToTheClipRectangleWithoutAnExtraCall) {
    HeadlessScene scene;
    auto list = scene.stage().addChild(std::make_shared<Sprite>());
    list->setPosition(100, 100);
    // The rectangle is in the list's own coordinates. With the list at (100, 100) it covers 100 to
    // 300 across and 100 to 200 down on the stage.
    list->setClipRect(Rectangle{0, 0, 200, 100});
    auto inside = list->addChild(std::make_shared<Quad>(50, 50));
    auto across = list->addChild(std::make_shared<Quad>(100, 100));
    // On the stage this quad spans 250 to 350 across and 150 to 250 down, so the clip leaves 250
    // to 300 and 150 to 200.
    across->setPosition(150, 50);
    auto outside = list->addChild(std::make_shared<Quad>(50, 50));
    // Starts at 400 on the stage, wholly below the clip's bottom at 200.
    outside->setY(300);

    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertexCount, 8);  // the outside quad is dropped
    const auto& cut = draws[0].vertices;
    EXPECT_FLOAT_EQ(cut[4].x, 250);
    EXPECT_FLOAT_EQ(cut[5].x, 300);  // cut at the clip's right edge
    EXPECT_FLOAT_EQ(cut[7].y, 200);  // and at its bottom
}

TEST(TextureCache, DeadTexturesGiveTheirPlaceBackAndBigOnesGetAPageOfTheirOwn) {
    HeadlessScene scene;
    TextureCache& cache = scene.engine->renderSupport().textures();
    auto big = scene.stage().addChild(
        std::make_shared<Image>(Texture::fromBitmap(Bitmap::filled(2100, 100, 0xffffffff))));
    auto small = scene.stage().addChild(
        std::make_shared<Image>(Texture::fromBitmap(Bitmap::filled(10, 10, 0xffffffff))));
    scene.frame();
    ASSERT_EQ(cache.pages().size(), 2u);
    // The big image was added first, so the first draw call is the one that uses its page.
    const PageId bigPage = scene.backend->drawCalls()[0].state.page;
    EXPECT_EQ(scene.backend->page(bigPage)->width, 2100);

    big->removeFromParent(true);
    // Drops the test's own reference. The image was the sole owner of its texture, so the texture
    // dies here too.
    big.reset();
    // The former small texture also loses its last owner, which is why textureCount is 1 and not 2
    // after the next frame.
    small->setTexture(Texture::fromBitmap(Bitmap::filled(10, 10, 0xff0000ff)));
    scene.frame();
    EXPECT_EQ(cache.pages().size(), 1u);
    EXPECT_EQ(scene.backend->page(bigPage), nullptr);
    EXPECT_EQ(cache.textureCount(), 1);
}

TEST(TextureCache, PicturesGetAnEdgeBorderSoFilteringDoesNotBleed) {
    HeadlessScene scene;
    // Needed before the frame is drawn, as the checks below read the page's pixels back.
    scene.backend->setKeepPixels(true);
    Bitmap picture = Bitmap::filled(2, 1, 0x00ff00ff);
    picture.pixel(0, 0)[0] = 0xff;  // left pixel yellow, right one green
    auto image = scene.stage().addChild(std::make_shared<Image>(Texture::fromBitmap(picture)));
    const auto& draws = scene.frame();
    ASSERT_EQ(draws.size(), 1u);

    const auto* page = scene.backend->page(draws[0].state.page);
    ASSERT_NE(page, nullptr);
    // Turns the top-left corner's texture coordinates back into a pixel position on the page;
    // adding 0.5 rounds to the nearest pixel.
    const int x = static_cast<int>(draws[0].vertices[0].u * page->width + 0.5f);
    const int y = static_cast<int>(draws[0].vertices[0].v * page->height + 0.5f);
    // Reads red, the channel that tells the yellow pixel (0xff) from the green one (0).
    const auto at = [&](int px, int py) { return page->pixels.pixel(px, py)[0]; };
    EXPECT_EQ(at(x, y), 0xff);       // the picture itself
    EXPECT_EQ(at(x - 1, y), 0xff);   // the border repeats the left edge
    EXPECT_EQ(at(x + 2, y), 0x00);   // and the right edge
    EXPECT_EQ(at(x, y - 1), 0xff);   // and the top row
    EXPECT_EQ(at(x + 1, y + 1), 0);  // the bottom border under the green pixel
    // A red value of 0 could also be an empty page, so green is checked as well to prove that the
    // border was filled.
    EXPECT_EQ(page->pixels.pixel(x + 1, y + 1)[1], 0xff);
}

TEST(ContextLoss, PagesAreCreatedAgainAndRefilledFromThePictures) {
    HeadlessScene scene;
    addPictures(scene.stage(), someTextures(3));
    scene.frame();
    const PageId before = scene.backend->drawCalls()[0].state.page;
    // Saved now because the loss takes the old page away.
    const int uploadsBefore = scene.backend->page(before)->uploads;

    scene.backend->simulateContextLoss();
    // The backend has dropped its pages at this point; this event is how the engine learns of it
    // before drawing again.
    scene.engine->handleInput(ContextLost{});
    scene.frame();

    const auto& draws = scene.backend->drawCalls();
    ASSERT_EQ(draws.size(), 1u);
    const PageId after = draws[0].state.page;
    // A new id shows that the page was really created again and the old one not reused.
    EXPECT_NE(after, before);
    ASSERT_NE(scene.backend->page(after), nullptr);
    EXPECT_EQ(scene.backend->page(after)->uploads, uploadsBefore);  // every picture again
    EXPECT_EQ(scene.backend->staleReferences(), 0);
}

}  // namespace
}  // namespace platform::display
