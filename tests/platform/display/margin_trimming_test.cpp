#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "HeadlessScene.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Texture.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

// A 20 × 10 picture, transparent but for the texels from (6, 2) to (13, 7).
Bitmap pictureWithMargins() {
    Bitmap bitmap = Bitmap::filled(20, 10, 0);
    for (int y = 2; y <= 7; ++y) {
        for (int x = 6; x <= 13; ++x) {
            std::uint8_t* p = bitmap.pixel(x, y);
            p[0] = 200;
            p[3] = 255;
        }
    }
    return bitmap;
}

TEST(VisibleBounds, AreTheSmallestRectangleHoldingEveryPixelThatIsNotFullyTransparent) {
    const auto withPixel = [](Bitmap bitmap, int x, int y, std::uint8_t alpha) {
        bitmap.pixel(x, y)[3] = alpha;
        return bitmap;
    };
    const struct {
        const char* what;
        std::shared_ptr<Texture> texture;
        Texture::Region expected;
    } cases[] = {
        {"all transparent", Texture::fromBitmap(Bitmap::filled(8, 6, 0x00000000)), {}},
        {"opaque", Texture::fromBitmap(Bitmap::filled(8, 6, 0x102030ff)), {0, 0, 8, 6}},
        {"a patch", Texture::fromBitmap(pictureWithMargins()), {6, 2, 8, 6}},
        {"a patch and a faint pixel far from it",
         Texture::fromBitmap(withPixel(pictureWithMargins(), 18, 9, 1)),
         {6, 2, 13, 8}},
        {"one pixel in a corner",
         Texture::fromBitmap(withPixel(Bitmap::filled(8, 6, 0), 0, 5, 9)),
         {0, 5, 1, 1}},
        {"a region, in its own pixels",
         Texture::region(Texture::fromBitmap(pictureWithMargins()), {8, 1, 12, 4}),
         {0, 1, 6, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Texture::Region found = c.texture->visibleBounds();
        EXPECT_EQ(found.x, c.expected.x);
        EXPECT_EQ(found.y, c.expected.y);
        EXPECT_EQ(found.width, c.expected.width);
        EXPECT_EQ(found.height, c.expected.height);
    }
}

TEST(VisibleBounds, FollowNewPixels) {
    auto texture = Texture::fromBitmap(Bitmap::filled(8, 6, 0x00000000));
    EXPECT_EQ(texture->visibleBounds().width, 0);
    texture->setBitmap(pictureWithMargins());
    EXPECT_EQ(texture->visibleBounds().x, 6);
    EXPECT_EQ(texture->visibleBounds().width, 8);
}

// The vertices of every quad of the last frame.
std::vector<Vertex> drawnVertices(const HeadlessScene& scene) {
    std::vector<Vertex> vertices;
    for (const auto& draw : scene.backend->drawCalls()) {
        vertices.insert(vertices.end(), draw.vertices.begin(), draw.vertices.end());
    }
    return vertices;
}

double area(const Vertex* quad) {
    return std::abs((quad[1].x - quad[0].x) * (quad[2].y - quad[0].y) -
                    (quad[1].y - quad[0].y) * (quad[2].x - quad[0].x));
}

// The page texture coordinate that the whole quad `q` shows at (x, y).
std::pair<double, double> pageCoordinateAt(const Vertex* q, double x, double y) {
    const double ax = q[1].x - q[0].x, ay = q[1].y - q[0].y;
    const double bx = q[2].x - q[0].x, by = q[2].y - q[0].y;
    const double det = ax * by - ay * bx;
    const double s = ((x - q[0].x) * by - (y - q[0].y) * bx) / det;
    const double t = (ax * (y - q[0].y) - ay * (x - q[0].x)) / det;
    return {q[0].u + s * (q[1].u - q[0].u) + t * (q[2].u - q[0].u),
            q[0].v + s * (q[1].v - q[0].v) + t * (q[2].v - q[0].v)};
}

TEST(MarginTrimming, ACutQuadShowsEachPointOfThePictureWhereTheWholeOneDid) {
    const auto sheet = Texture::fromBitmap(pictureWithMargins(), 0.1f);  // 200 × 100 units
    const auto image = [](std::shared_ptr<Texture> texture) {
        return std::make_shared<Image>(std::move(texture));
    };
    const auto showing = [](std::shared_ptr<Image> shown, float u0, float u1, float v0, float v1) {
        shown->setTexCoords(Corner::TopLeft, u0, v0);
        shown->setTexCoords(Corner::TopRight, u1, v0);
        shown->setTexCoords(Corner::BottomLeft, u0, v1);
        shown->setTexCoords(Corner::BottomRight, u1, v1);
        return shown;
    };
    // What is left is the visible texels with one texel around them: 10 × 8 of 20 × 10.
    const double around = 10.0 * 8 / (20 * 10);
    const struct {
        const char* what;
        std::function<std::shared_ptr<Image>()> make;
        double areaLeft;  // of the whole quad's
    } cases[] = {
        {"placed off the grid and scaled",
         [&] {
             auto shown = image(sheet);
             shown->setPosition(33.3f, 47.9f);
             shown->setScale(3.7f);
             return shown;
         },
         around},
        {"mirrored by its scale",
         [&] {
             auto shown = image(sheet);
             shown->setPosition(400, 300);
             shown->setScaleX(-1.5f);
             return shown;
         },
         around},
        {"mirrored, its left half and top third shown",
         [&] { return showing(image(sheet), 0.5f, 0, 0, 0.3f); },
         (0.5 - 0.25) / 0.5 * (0.3 - 0.1) / 0.3},
        {"a region of a sheet",
         [&] {
             return image(Texture::region(sheet, {4, 0, 12, 10}));
         },
         10.0 / 12 * 0.8},
        {"its opacity scaled by a colour matrix",
         [&] {
             auto shown = image(sheet);
             ColorMatrix fade;
             fade.values[18] = 0.5f;
             shown->setFilter(std::make_shared<ColorMatrixFilter>(fade));
             return shown;
         },
         around},
        {"nothing of it but margin shown", [&] { return showing(image(sheet), 0, 0.2f, 0, 1); }, 0},
        // Kept whole: cut, these would look otherwise.
        {"turned",
         [&] {
             auto shown = image(sheet);
             shown->setPosition(400, 300);
             shown->setRotation(0.7f);
             return shown;
         },
         1},
        {"corner colours blended across it",
         [&] {
             auto shown = image(sheet);
             shown->setVertexColor(Corner::BottomRight, 0x00ff00);
             return shown;
         },
         1},
        {"corner opacities blended across it",
         [&] {
             auto shown = image(sheet);
             shown->setVertexAlpha(Corner::TopLeft, 0.5f);
             return shown;
         },
         1},
        {"drawn without blending",
         [&] {
             auto shown = image(sheet);
             shown->setBlendMode(Blend::None);
             return shown;
         },
         1},
        {"given opacity by a colour matrix",
         [&] {
             auto shown = image(sheet);
             ColorMatrix fog;
             fog.values[19] = 0.2f;
             shown->setFilter(std::make_shared<ColorMatrixFilter>(fog));
             return shown;
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessScene scene;
        scene.stage().addChild(c.make());
        scene.engine->renderSupport().setMarginTrimming(false);
        scene.frame();
        const std::vector<Vertex> whole = drawnVertices(scene);
        scene.engine->renderSupport().setMarginTrimming(true);
        scene.frame();
        const std::vector<Vertex> cut = drawnVertices(scene);

        ASSERT_EQ(whole.size(), 4u);
        if (c.areaLeft == 0) {
            EXPECT_TRUE(cut.empty()) << "a quad that can show nothing is not drawn";
            continue;
        }
        ASSERT_EQ(cut.size(), 4u);
        EXPECT_NEAR(area(cut.data()) / area(whole.data()), c.areaLeft, 1e-4);
        for (size_t i = 0; i < cut.size(); ++i) {
            const auto [u, v] = pageCoordinateAt(whole.data(), cut[i].x, cut[i].y);
            EXPECT_NEAR(cut[i].u, u, 1e-5);
            EXPECT_NEAR(cut[i].v, v, 1e-5);
            EXPECT_EQ(cut[i].color, whole[i].color);
        }
    }
}

TEST(MarginTrimming, APictureWithNothingVisibleIsNotDrawn) {
    HeadlessScene scene;
    scene.stage().addChild(std::make_shared<Image>(Texture::empty(300, 200)));
    scene.frame();
    EXPECT_TRUE(drawnVertices(scene).empty());
    EXPECT_EQ(scene.engine->lastFramePixelsFilled(), 0);
}

}  // namespace
}  // namespace platform::display
