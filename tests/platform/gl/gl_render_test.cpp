/*
 * Draws small scenes through a real GL backend into a hidden window and judges them by the pixels
 * read back. Scenes are laid out in stage units and sampled in window pixels, five units to a
 * pixel. Two tests draw one scene twice, with a drawing shortcut on and then off, and allow a
 * channel to differ by one level at most; the others check chosen pixels against worked-out
 * colours or bounds. The text rasterizer is static state shared by the tests, so a test that sets
 * it puts it back to null after its last frame and before its checks on the result can end it
 * early.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <variant>
#include <vector>

#include "GLScene.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Quad.h"
#include "platform/display/Sprite.h"
#include "platform/display/TextField.h"
#include "platform/display/Texture.h"
#include "platform/display/TtfTextRasterizer.h"

namespace platform::display {
namespace {

using testing::GLScene;
using testing::near;
using testing::rgbAt;

// A grey that no scene draws with, so a sampled pixel of this colour means that nothing covered
// it; black could also come from a shade or an empty texel.
constexpr std::uint32_t kBackground = 0x202020;

// Position and size are in stage units. Multiples of five put the edges on whole window pixels,
// which keeps the samples clear of half-covered ones.
std::shared_ptr<Quad> quad(float x, float y, float width, float height, std::uint32_t rgb) {
    auto q = std::make_shared<Quad>(width, height, rgb);
    q->setPosition(x, y);
    return q;
}

// A 10 × 10 picture of four coloured quadrants, so that a flip or a swap shows.
Bitmap quadrants() {
    // All four colours are opaque and no two are alike, so mirroring either axis, or exchanging
    // red and blue, changes at least one sampled quadrant.
    Bitmap bitmap = Bitmap::filled(10, 10, 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // Packed as 0xRRGGBBAA and split below from the high byte down, because the bitmap
            // stores red, green, blue and alpha in that order.
            const std::uint32_t rgba =
                y < 5 ? (x < 5 ? 0x0000ffff : 0xffff00ff) : (x < 5 ? 0xff00ffff : 0x00ffffff);
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(rgba >> 24);
            p[1] = static_cast<std::uint8_t>(rgba >> 16);
            p[2] = static_cast<std::uint8_t>(rgba >> 8);
            p[3] = static_cast<std::uint8_t>(rgba);
        }
    }
    return bitmap;
}

// The quadrant picture as an image of 500 × 500 units (100 pixels) at (x, y).
std::shared_ptr<Image> quadrantImage(float x, float y) {
    // The second argument is texels per stage unit: 10 / 0.02 = 500 units, which is 100 window
    // pixels, so each texel covers 10 × 10 pixels.
    auto image = std::make_shared<Image>(Texture::fromBitmap(quadrants(), 0.02f));
    image->setPosition(x, y);
    return image;
}

// Checks the quadrant image whose top-left lies at window pixel (left, top).
void expectQuadrants(const Bitmap& pixels, int left, int top) {
    // The picture is 100 pixels wide and high, so 25 and 75 are the middles of the 50-pixel
    // quadrants, well away from the seams where smoothing mixes two colours.
    EXPECT_TRUE(near(rgbAt(pixels, left + 25, top + 25), 0x0000ff)) << "top left";
    EXPECT_TRUE(near(rgbAt(pixels, left + 75, top + 25), 0xffff00)) << "top right";
    EXPECT_TRUE(near(rgbAt(pixels, left + 25, top + 75), 0xff00ff)) << "bottom left";
    EXPECT_TRUE(near(rgbAt(pixels, left + 75, top + 75), 0x00ffff)) << "bottom right";
}

// A picture with transparent margins of different widths around a patch whose colour and
// opacity change from texel to texel (soft edges included), and one faint texel apart from it,
// so that what filtering blends in at the edges of what can be seen shows.
Bitmap pictureWithMargins(int width, int height) {
    Bitmap bitmap = Bitmap::filled(width, height, 0);
    // For 40 × 32 the patch spans columns 8 to 26 and rows 8 to 26. That leaves margins of 8
    // texels at the left, 13 at the right, 8 at the top and 5 at the bottom, so a trim that mixes
    // up two sides shows, except for left and top.
    for (int y = height / 4; y < height - height / 6; ++y) {
        for (int x = width / 5; x < width - width / 3; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 37 % 256);
            p[1] = static_cast<std::uint8_t>(y * 53 % 256);
            p[2] = static_cast<std::uint8_t>((x + y) % 2 ? 255 : 30);
            // The remainder is 0 to 195, so opacity runs from 60 to 255: it fits the byte, and no
            // texel inside the patch is fully transparent.
            p[3] = static_cast<std::uint8_t>(60 + (x * 7 + y * 11) % 196);
        }
    }
    // For 40 × 32 this is texel (37, 2), in the top right margin. Its colour stays black and only
    // its opacity is set, so a trim that looks at colour alone, or only at the large patch, would
    // lose it.
    bitmap.pixel(width - 3, 2)[3] = 90;
    return bitmap;
}

// A ring with soft edges, which its bands follow at many widths.
Bitmap ring(int side) {
    Bitmap bitmap = Bitmap::filled(side, side, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Distance of the texel's centre from the middle of the picture, as a fraction of half
            // the side: 0 in the middle, 1 at the middle of an edge and more than 1 in the
            // corners.
            const double r = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0) / (side / 2.0);
            // Opacity peaks at r = 0.7 and falls to zero 0.2 to either side, so the ring lies
            // between 0.5 and 0.9. For a side of 48 that is 12 to 21.6 texels from the centre,
            // leaving both the hole and the corners transparent.
            const double alpha = std::clamp(1 - std::abs(r - 0.7) * 5, 0.0, 1.0);
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / side);
            p[1] = 200;
            p[2] = static_cast<std::uint8_t>(y * 255 / side);
            p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    return bitmap;
}

// How many pixels differ by more than `levels` in some channel.
int pixelsDifferingByMoreThan(const Bitmap& a, const Bitmap& b, int levels) {
    // The loops follow the size of `a` and read `b` at the same places, so `b` must be at least as
    // large. Alpha is compared like the colours.
    int differing = 0;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            const std::uint8_t* p = a.pixel(x, y);
            const std::uint8_t* q = b.pixel(x, y);
            // The lambda takes int, so the bytes are widened before subtracting and the difference
            // can be negative without wrapping.
            const bool same = std::equal(
                p, p + 4, q, [levels](int l, int r) { return std::abs(l - r) <= levels; });
            differing += same ? 0 : 1;
        }
    }
    return differing;
}

using GLRender = GLScene;

// Puts one sheet through scaling, rotation, mirroring, blending, filters and cropping, then draws
// the scene with margin trimming and without it. The pictures must match, and the trimmed frame
// must also fill clearly fewer pixels; otherwise the test would pass with trimming doing nothing.
TEST_F(GLRender, PicturesDrawnOnlyOverTheirVisiblePixelsLookTheSame) {
    auto root = std::make_shared<Sprite>();
    auto floor = std::make_shared<Quad>(1000, 1280, 0x3060a0);
    floor->setVertexColor(Corner::BottomRight, 0xc08020);
    root->addChild(floor);
    const auto sheet = Texture::fromBitmap(pictureWithMargins(40, 32), 0.2f);  // 200 × 160 units
    const auto add = [&](std::shared_ptr<Texture> texture, float x, float y) {
        auto image = std::make_shared<Image>(std::move(texture));
        image->setPosition(x, y);
        // addChild hands back the image it was given, which lets the lines below position a
        // picture and alter it in one expression.
        return root->addChild(image);
    };
    add(sheet, 13.7f, 21.3f)->setScale(1.37f);
    add(sheet, 640.4f, 40)->setRotation(0.4f);
    auto flipped = add(sheet, 300, 330);
    // The left corners take u = 1 and the right ones u = 0, which mirrors the sheet, and v stops
    // at 0.6, which cuts it at texel row 19.2, inside the patch. The visible part must therefore
    // be found through the corners' coordinates, not from the sheet's own margins.
    flipped->setTexCoords(Corner::TopLeft, 1, 0);
    flipped->setTexCoords(Corner::TopRight, 0, 0);
    flipped->setTexCoords(Corner::BottomLeft, 1, 0.6f);
    flipped->setTexCoords(Corner::BottomRight, 0, 0.6f);
    flipped->setSmoothing(false);
    for (const Blend blend : {Blend::Add, Blend::Multiply, Blend::Screen}) {
        // The enumerator's number spaces the three pictures 230 units apart, more than their width
        // of 200, so they do not overlap one another.
        auto blended = add(sheet, 40 + 230 * static_cast<float>(blend), 560);
        blended->setBlendMode(blend);
        blended->setAlpha(0.7f);
    }
    ColorMatrix hue;
    hue.adjustHue(0.5f);
    add(sheet, 20, 800)->setFilter(std::make_shared<ColorMatrixFilter>(hue));
    add(Texture::region(sheet, {4, 6, 30, 20}), 520.5f, 790.25f)->setScale(2.3f);
    add(sheet, 100, 1000)->setScaleX(0.37f);
    // A negative scale draws leftwards from the position: 200 × 1.2 = 240 units, so the picture
    // covers x from 750.6 to 990.6 and stays on the stage.
    add(sheet, 990.6f, 180)->setScaleX(-1.2f);
    add(Texture::fromBitmap(ring(48), 0.2f), 340.3f, 600.7f)->setScale(1.43f);
    // Its transparent pixels are seen: written without blending, or given opacity by a matrix.
    add(sheet, 780, 330)->setBlendMode(Blend::None);
    ColorMatrix fog;
    // The last entry of the matrix's fourth row is added to opacity, so a fully transparent texel
    // comes out at 0.3 and the margins must be drawn after all.
    fog.values[19] = 0.3f;
    add(sheet, 780, 1080)->setFilter(std::make_shared<ColorMatrixFilter>(fog));

    const std::filesystem::path fontDir = ZOR_DEFAULT_FONT_DIR;
    if (std::filesystem::exists(fontDir / std::string(TtfTextRasterizer::kBuiltInFontFile))) {
        TextField::setRasterizer(std::make_shared<TtfTextRasterizer>(fontDir));
    }
    TextStyle style;
    style.size = 90;
    auto text = std::make_shared<TextField>(480, 260, "Wi", style, 0xfff0a0);
    text->setPosition(503.3f, 1001.7f);  // off the pixel grid: the text is put on it
    root->addChild(text);
    engine->setRoot(root);

    const Bitmap trimmed = frame();
    // Read before the next frame is drawn, since the counter describes the last frame only.
    const double trimmedFill = engine->lastFramePixelsFilled();
    engine->renderSupport().setMarginTrimming(false);
    const Bitmap whole = frame();
    const double wholeFill = engine->lastFramePixelsFilled();
    TextField::setRasterizer(nullptr);

    // A scaled quad cut elsewhere interpolates its texture coordinates from other corners, which
    // may round a channel one level the other way; nothing more.
    EXPECT_EQ(pixelsDifferingByMoreThan(trimmed, whole, 1), 0);
    // A tenth of the window is 0.1 × 200 × 256 = 5120 pixels, the least that trimming has to save
    // here.
    EXPECT_LT(trimmedFill, wholeFill - 0.1 * kWidth * kHeight) << "the margins were left out";
}

// A scene under a see-through black shade: an opaque floor of corner colours, pictures
// coloured by matrices (one pushing channels past full, one with offsets), one multiplied, a
// blurred group drawn through a render target, a half-seen quad and text, then the shade and an
// alert box above it. `change` alters it for a case.
struct ShadedScene {
    // `name` labels a failing case, `change` edits the finished scene, and `folds` tells whether
    // the renderer is expected to fold at least one shade into what lies below. Captureless
    // lambdas convert to the plain function pointer.
    const char* name;
    void (*change)(Sprite& root, Quad& floor, Quad& shade);
    bool folds;
};

// A bright see-through quad over the floor, blended with `blend`.
void addBlended(Sprite& root, Blend blend) {
    auto blended = quad(700, 100, 200, 200, 0xe0c0ff);
    blended->setAlpha(0.7f);
    blended->setBlendMode(blend);
    // Index 1 is just above the floor, so the quad lies below the shade and takes part in the
    // decision whether to fold it.
    root.addChildAt(blended, 1);
}

// The order of the children is the drawing order and matters: the floor comes first, then the
// content, then the shade, and last the alert that the shade must leave alone.
std::shared_ptr<Sprite> shadedScene(const ShadedScene& scene) {
    auto root = std::make_shared<Sprite>();
    auto floor = std::make_shared<Quad>(1000, 1280, 0x3060a0);
    floor->setVertexColor(Corner::BottomRight, 0xc08020);
    root->addChild(floor);
    const auto sheet = Texture::fromBitmap(pictureWithMargins(40, 32), 0.2f);  // 200 × 160 units
    const auto add = [&](float x, float y) {
        auto image = std::make_shared<Image>(sheet);
        image->setPosition(x, y);
        return root->addChild(image);
    };
    ColorMatrix bright;
    bright.adjustHue(0.4f);
    bright.adjustSaturation(0.8f);
    add(20, 40)->setFilter(std::make_shared<ColorMatrixFilter>(bright));
    ColorMatrix lifted;
    // Entries 4, 9 and 14 end the red, green and blue rows and are added to the result, so this
    // picture does not simply scale with its input colour.
    lifted.values[4] = 0.3f;
    lifted.values[9] = -0.1f;
    lifted.values[14] = 0.2f;
    add(300, 40)->setFilter(std::make_shared<ColorMatrixFilter>(lifted));
    auto multiplied = add(40, 300);
    multiplied->setBlendMode(Blend::Multiply);
    multiplied->setAlpha(0.7f);
    auto blurred = std::make_shared<Sprite>();
    blurred->addChild(quad(0, 0, 200, 200, 0xffe040));
    blurred->addChild(quad(100, 100, 200, 200, 0x20ff80));
    blurred->setPosition(600, 560);
    blurred->setFilter(std::make_shared<BlurFilter>(2, 2));
    root->addChild(blurred);
    auto veil = quad(80, 600, 400, 300, 0xff00ff);
    veil->setAlpha(0.45f);
    root->addChild(veil);
    TextStyle style;
    style.size = 90;
    auto text = std::make_shared<TextField>(480, 260, "Wi", style, 0xfff0a0);
    text->setPosition(503.3f, 1001.7f);
    root->addChild(text);

    auto shade = std::make_shared<Quad>(1000, 1280, 0x000000);
    // Black at 0.6 over an opaque colour leaves 0.4 of it, for example 200 becomes 80. Scaling the
    // colours below by 0.4 gives the same picture without drawing the shade; that is the folding
    // under test.
    shade->setAlpha(0.6f);
    root->addChild(shade);
    // Being above the shade, the box keeps 0xf0 (240). If the folding scaled it as well, it would
    // come out as 96.
    root->addChild(quad(200, 500, 600, 300, 0xf0f0f0));  // the alert's box, above the shade
    // Runs once the scene is complete, so a child added by `change` ends up above the alert, and
    // index 1 still means directly above the floor.
    scene.change(*root, *floor, *shade);
    return root;
}

// Draws each case with folding and without it, and checks both the picture and whether a fold took
// place. The cases marked false guard against folding where scaling would give another result.
TEST_F(GLRender, ShadeFoldedIntoWhatLiesBelowLooksTheSame) {
    const std::filesystem::path fontDir = ZOR_DEFAULT_FONT_DIR;
    if (std::filesystem::exists(fontDir / std::string(TtfTextRasterizer::kBuiltInFontFile))) {
        TextField::setRasterizer(std::make_shared<TtfTextRasterizer>(fontDir));
    }
    const ShadedScene scenes[] = {
        {"as built", [](Sprite&, Quad&, Quad&) {}, true},
        {"a second shade over the alert",
         [](Sprite& root, Quad&, Quad&) {
             // Covers the alert as well as everything below it. The floor keeps 0.4 × 0.7 = 0.28
             // of its colour, while the alert keeps 0.7, so the two shades need different factors
             // on different objects.
             auto second = std::make_shared<Quad>(1000, 1280, 0x000000);
             second->setAlpha(0.3f);
             root.addChild(second);
         },
         true},
        // Adding saturates where the sum passes full, screening weighs what lies below by the
        // colour drawn, and a quad written without blending leaves its own opacity: none of
        // them ends the same when scaled.
        {"adding below", [](Sprite& root, Quad&, Quad&) { addBlended(root, Blend::Add); }, false},
        {"screening below", [](Sprite& root, Quad&, Quad&) { addBlended(root, Blend::Screen); },
         false},
        {"written without blending below",
         [](Sprite& root, Quad&, Quad&) { addBlended(root, Blend::None); }, false},
        {"the shade short of the floor", [](Sprite&, Quad&, Quad& shade) { shade.setWidth(900); },
         false},
        {"a grey shade", [](Sprite&, Quad&, Quad& shade) { shade.setColor(0x101010); }, false},
        {"a floor that is seen through", [](Sprite&, Quad& floor, Quad&) { floor.setAlpha(0.95f); },
         false},
    };
    for (const ShadedScene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        engine->stage().setColor(kBackground);
        engine->setRoot(shadedScene(scene));
        // Set anew for each case, because the previous round left folding off.
        engine->renderSupport().setShadeFolding(true);
        const Bitmap folded = frame();
        // Asked before the second frame, which replaces the count. Only whether something folded
        // is compared, not how many shades did.
        EXPECT_EQ(engine->renderSupport().lastFrameShadesFolded() > 0, scene.folds);
        engine->renderSupport().setShadeFolding(false);
        const Bitmap drawn = frame();
        EXPECT_EQ(engine->renderSupport().lastFrameShadesFolded(), 0);
        EXPECT_EQ(pixelsDifferingByMoreThan(folded, drawn, 1), 0);
    }
    TextField::setRasterizer(nullptr);
}

// Places each item in its own part of the window and samples it away from its edges. The letter is
// left out when the font file is absent; the other checks still run.
TEST_F(GLRender, QuadsPicturesBlendingAndTextReachTheWindow) {
    engine->stage().setColor(kBackground);
    auto root = std::make_shared<Sprite>();
    root->addChild(quad(0, 0, 500, 640, 0xff0000));
    auto veil = quad(0, 0, 250, 320, 0x0000ff);
    veil->setAlpha(0.5f);
    root->addChild(veil);
    root->addChild(quad(500, 0, 500, 640, 0x00ff00));
    root->addChild(quadrantImage(0, 700));

    const std::filesystem::path fontDir = ZOR_DEFAULT_FONT_DIR;
    const bool haveFont =
        std::filesystem::exists(fontDir / std::string(TtfTextRasterizer::kBuiltInFontFile));
    if (haveFont) {
        TextField::setRasterizer(std::make_shared<TtfTextRasterizer>(fontDir));
        TextStyle style;
        style.size = 400;
        auto text = std::make_shared<TextField>(500, 500, "W", style, 0xffffff);
        text->setPosition(500, 700);
        root->addChild(text);
    }
    engine->setRoot(root);

    const Bitmap pixels = frame();
    TextField::setRasterizer(nullptr);
    ASSERT_EQ(pixels.width, kWidth);
    ASSERT_EQ(pixels.height, kHeight);

    EXPECT_TRUE(near(rgbAt(pixels, 75, 100), 0xff0000)) << "red quad";
    // Half of 255 is 127.5 in both red and blue, so either rounding lies within the tolerance of
    // 3.
    EXPECT_TRUE(near(rgbAt(pixels, 25, 30), 0x80007f)) << "half blue over red";
    EXPECT_TRUE(near(rgbAt(pixels, 150, 64), 0x00ff00)) << "green quad";
    // Row 250 lies below both the picture and the text box, which end at pixel row 240.
    EXPECT_TRUE(near(rgbAt(pixels, 150, 250), kBackground)) << "clear colour";
    expectQuadrants(pixels, 0, 140);

    if (haveFont) {
        // Counts strongly blue pixels in the text's box of 100 × 100. The background's blue is
        // only 0x20, so it never counts; the bounds rule out both a missing letter and a box
        // filled solid.
        int bright = 0;
        for (int y = 140; y < 240; ++y) {
            for (int x = 100; x < 200; ++x) {
                bright += (rgbAt(pixels, x, y) & 0xff) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(bright, 100) << "the letter shows";
        EXPECT_LT(bright, 9000) << "around the letter the box is see-through";
    }
}

TEST_F(GLRender, HueFilterTurnsRedToCyanInPlaceAndThroughARenderTarget) {
    ColorMatrix half;
    half.adjustHue(1);  // red goes to (0, 0.426, 0.426)
    // 0.426 × 255 = 108.6, rounded to 109, which is 0x6d.
    const std::uint32_t turned = 0x006d6d;

    // One quad is tinted in place; a container of two goes through a render target.
    auto single = quad(500, 0, 500, 640, 0xff0000);
    single->setFilter(std::make_shared<ColorMatrixFilter>(half));
    auto group = std::make_shared<Sprite>();
    group->addChild(quad(0, 0, 500, 320, 0xff0000));
    group->addChild(quad(0, 320, 500, 320, 0xff0000));
    group->setFilter(std::make_shared<ColorMatrixFilter>(half));
    auto root = std::make_shared<Sprite>();
    root->addChild(single);
    root->addChild(group);
    // Drawn after the filtered objects, so it would change colour if their matrix stayed in force
    // for later draws.
    root->addChild(quad(0, 700, 1000, 580, 0xff0000));  // unfiltered
    engine->setRoot(root);

    const Bitmap pixels = frame();
    EXPECT_TRUE(near(rgbAt(pixels, 150, 64), turned)) << "in place";
    EXPECT_TRUE(near(rgbAt(pixels, 50, 30), turned)) << "render target, top";
    EXPECT_TRUE(near(rgbAt(pixels, 50, 100), turned)) << "render target, bottom";
    EXPECT_TRUE(near(rgbAt(pixels, 100, 200), 0xff0000)) << "unfiltered";
}

// Compares the same edge before and after a blur. No stage colour is set, so the dark half relies
// on the stage being black by default.
TEST_F(GLRender, BlurSoftensAnEdgeAndLeavesTheFarSidesAlone) {
    auto root = std::make_shared<Sprite>();
    auto white = std::make_shared<Sprite>();
    white->addChild(quad(500, 0, 500, 1280, 0xffffff));
    root->addChild(white);
    engine->setRoot(root);

    // The edge lies between pixel columns 99 and 100.
    const Bitmap sharp = frame();
    EXPECT_TRUE(near(rgbAt(sharp, 97, 128), 0x000000));
    EXPECT_TRUE(near(rgbAt(sharp, 102, 128), 0xffffff));

    white->setFilter(std::make_shared<BlurFilter>(40.0f, 40.0f));
    const Bitmap blurred = frame();
    // Both samples are grey, so the lowest byte is enough to measure brightness. They lie about
    // equally far from the edge, one on each side.
    const int outside = static_cast<int>(rgbAt(blurred, 97, 128) & 0xff);
    const int inside = static_cast<int>(rgbAt(blurred, 102, 128) & 0xff);
    EXPECT_GT(outside, 15) << "light spills over the edge";
    EXPECT_LT(inside, 240) << "the dark side spills in";
    EXPECT_GT(inside, outside);
    // These columns are 80 pixels from the edge, where the blur must no longer be felt.
    EXPECT_TRUE(near(rgbAt(blurred, 20, 128), 0x000000)) << "far outside";
    EXPECT_TRUE(near(rgbAt(blurred, 180, 128), 0xffffff)) << "far inside";
}

// Draws twice into a render texture, shows it in the window, then reads its page directly, so an
// upside-down result can be traced to the drawing or to the sampling.
TEST_F(GLRender, RenderTextureIsDrawnThenSampledTheRightWayUp) {
    engine->stage().setColor(kBackground);
    std::shared_ptr<RenderTexture> texture = engine->createRenderTexture(500, 640);
    ASSERT_EQ(texture->pixelWidth(), 100);
    ASSERT_EQ(texture->pixelHeight(), 128);
    auto green = quad(0, 0, 250, 100, 0x00ff00);
    texture->draw(*green);
    auto picture = quadrantImage(0, 140);
    // The second draw must keep what the first one left: the green strip ends at texture row 20
    // and the picture starts at row 28, filling the rest down to row 128.
    texture->draw(*picture);

    auto shown = std::make_shared<Image>(texture);
    shown->setPosition(500, 640);
    auto root = std::make_shared<Sprite>();
    root->addChild(shown);
    engine->setRoot(root);

    const Bitmap pixels = frame();
    EXPECT_TRUE(near(rgbAt(pixels, 125, 138), 0x00ff00)) << "drawn at its top left";
    // The texture's corner is at window pixel (100, 128) and the picture starts 28 rows further
    // down, which gives row 156.
    expectQuadrants(pixels, 100, 156);
    // This is texture pixel (90, 12), right of the green strip and above the picture, so the stage
    // colour shows through.
    EXPECT_TRUE(near(rgbAt(pixels, 190, 140), kBackground)) << "untouched stays clear";

    const Bitmap page = backend->readPixels(texture->page());
    ASSERT_EQ(page.width, 100);
    ASSERT_EQ(page.height, 128);
    EXPECT_TRUE(near(rgbAt(page, 10, 10), 0x00ff00));
    EXPECT_EQ(page.pixel(10, 10)[3], 255);
    EXPECT_EQ(page.pixel(95, 5)[3], 0) << "transparent where nothing was drawn";
}

TEST_F(GLRender, LostContextIsReportedAndTexturesComeBack) {
    std::shared_ptr<RenderTexture> texture = engine->createRenderTexture(500, 640);
    auto green = quad(0, 0, 500, 640, 0x00ff00);
    int restores = 0;
    // Pixels drawn into a render texture have no bitmap to be reloaded from, so the owner repeats
    // the drawing here. `texture` is captured by reference, because a copy kept in its own
    // callback would make the texture hold itself alive.
    texture->setOnRestore([&] {
        ++restores;
        texture->draw(*green);
    });
    texture->draw(*green);
    auto shown = std::make_shared<Image>(texture);
    shown->setPosition(500, 0);
    auto root = std::make_shared<Sprite>();
    root->addChild(quadrantImage(0, 0));
    root->addChild(shown);
    engine->setRoot(root);

    const Bitmap before = frame();
    expectQuadrants(before, 0, 0);
    EXPECT_TRUE(near(rgbAt(before, 150, 64), 0x00ff00));
    // Taken before the loss so that the new context can be told from the old one.
    const std::uint64_t serial = window->surface()->contextSerial();

    window->simulateContextLoss();
    EXPECT_NE(window->surface()->contextSerial(), serial);
    // The events are kept in a list instead of being pumped straight to the engine, so that the
    // loss can be counted before it is handled.
    const std::vector<InputEvent> events = window->pollEvents();
    ASSERT_EQ(
        std::count_if(events.begin(), events.end(),
                      [](const InputEvent& e) { return std::holds_alternative<ContextLost>(e); }),
        1);
    for (const InputEvent& event : events) {
        engine->handleInput(event);
    }
    // Exactly one call, made while the events were handled and before the next frame; the drawing
    // done by hand at the start is not counted.
    EXPECT_EQ(restores, 1);
    EXPECT_FALSE(backend->takeContextLoss()) << "the loss is told once";

    const Bitmap after = frame();
    // The quadrant picture has no restore callback in this test, so its pixels must have been
    // brought back without the owner's help.
    expectQuadrants(after, 0, 0);
    EXPECT_TRUE(near(rgbAt(after, 150, 64), 0x00ff00)) << "the owner drew it again";
    const std::vector<InputEvent> later = window->pollEvents();
    EXPECT_TRUE(std::none_of(later.begin(), later.end(), [](const InputEvent& e) {
        return std::holds_alternative<ContextLost>(e);
    }));
}

}  // namespace
}  // namespace platform::display
