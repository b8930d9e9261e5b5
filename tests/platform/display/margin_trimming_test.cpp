/*
 * Checks that the transparent margins of pictures are left undrawn without changing what is seen.
 * The first half tests the bands a texture reports, the rectangles that hold its visible texels,
 * against a texel by texel count on small bitmaps. The second half draws one image twice, first
 * with trimming off and then with it on, and uses the whole quad as the reference for the area,
 * texture coordinates and colours of the cut ones. Cases where cutting would change the look must
 * come out whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "HeadlessScene.h"
#include "platform/display/ColorMatrixFilter.h"
#include "platform/display/Image.h"
#include "platform/display/Texture.h"
#include "platform/display/VisibleBands.h"

namespace platform::display {
namespace {

using testing::HeadlessScene;

// A 20 × 10 picture, transparent but for the texels from (6, 2) to (13, 7).
Bitmap pictureWithMargins() {
    // The visible patch is 8 × 6 texels. With the ring of one texel around it, it covers columns 5
    // to 14 and rows 1 to 8, the 10 × 8 that later expectations count on.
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

// The bands' property: every texel within one texel of a texel that is not fully transparent
// (all that a filtered sample can take in) lies in exactly one band, the bands lie inside the
// picture, and they hold little else.
void expectBandsHoldWhatCanBeSeen(const Bitmap& bitmap, const std::vector<Texture::Region>& bands) {
    // Counts how many bands cover each texel: 0 is a texel missed, 2 an overlap.
    std::vector<int> cover(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
    long long area = 0;
    for (const Texture::Region& band : bands) {
        // These must be fatal, since a band outside the picture would index past the end of the
        // counters below. They leave only this function; the caller goes on.
        ASSERT_GE(band.x, 0);
        ASSERT_GE(band.y, 0);
        ASSERT_LE(band.x + band.width, bitmap.width);
        ASSERT_LE(band.y + band.height, bitmap.height);
        area += static_cast<long long>(band.width) * band.height;
        for (int y = band.y; y < band.y + band.height; ++y) {
            for (int x = band.x; x < band.x + band.width; ++x) {
                ++cover[static_cast<size_t>(y) * bitmap.width + x];
            }
        }
    }
    long long seen = 0;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            EXPECT_LE(cover[static_cast<size_t>(y) * bitmap.width + x], 1) << x << "," << y;
            bool nearSeen = false;
            // The neighbourhood is clamped at the picture's edges, so a corner texel looks at four
            // texels instead of nine.
            for (int j = std::max(y - 1, 0); j <= std::min(y + 1, bitmap.height - 1); ++j) {
                for (int i = std::max(x - 1, 0); i <= std::min(x + 1, bitmap.width - 1); ++i) {
                    nearSeen = nearSeen || bitmap.pixel(i, j)[3] != 0;
                }
            }
            if (nearSeen) {
                ++seen;
                EXPECT_EQ(cover[static_cast<size_t>(y) * bitmap.width + x], 1)
                    << "texel " << x << "," << y << " can be seen but is in no band";
            }
        }
    }
    // Each band draws in vain at most a sixteenth of itself or kWasteAllowed texels.
    const auto bandCount = static_cast<long long>(bands.size());
    // Whole-number form of "at most a sixteenth wasted": leaving the fixed allowance aside, an
    // area of 160 needs at least 150 seen texels, as 160 × 15 = 150 × 16. No bands give an area of
    // 0, which passes.
    EXPECT_LE(area * 15, (seen + kWasteAllowed * bandCount) * 16);
}

long long bandArea(const std::vector<Texture::Region>& bands) {
    long long area = 0;
    for (const Texture::Region& band : bands) {
        area += static_cast<long long>(band.width) * band.height;
    }
    return area;
}

// Two lines of "text" far apart, of different lengths, and a faint texel at the far corner.
Bitmap twoLines() {
    Bitmap bitmap = Bitmap::filled(200, 120, 0);
    // Inks every third column. The two clear columns between are each next to an inked one, so the
    // line has no gap to cut at. The first line inks columns 10 to 187 and, with its ring, takes
    // 180 × 18 texels; the second takes 60 × 18.
    const auto line = [&](int top, int width) {
        for (int y = top; y < top + 16; ++y) {
            for (int x = 10; x < 10 + width; x += 3) {
                bitmap.pixel(x, y)[3] = 255;
            }
        }
    };
    line(10, 180);
    line(70, 60);
    // An alpha of 1 is the least that still counts as visible. The corner cuts its ring down to 2
    // × 2 texels.
    bitmap.pixel(199, 119)[3] = 1;
    return bitmap;
}

// A disc, which fills its box far from whole near the top and the bottom.
Bitmap disc() {
    Bitmap bitmap = Bitmap::filled(140, 140, 0);
    for (int y = 0; y < 140; ++y) {
        for (int x = 0; x < 140; ++x) {
            // Measured from texel centres. A radius of 69 in a box of 140 inks columns 1 to 138,
            // so the ring just reaches the picture's edges.
            const double dx = x + 0.5 - 70, dy = y + 0.5 - 70;
            bitmap.pixel(x, y)[3] = dx * dx + dy * dy < 69.0 * 69 ? 255 : 0;
        }
    }
    return bitmap;
}

TEST(VisibleBands, HoldEverythingThatCanBeSeenAndLittleElse) {
    const struct {
        const char* what;
        Bitmap bitmap;
        // An upper limit, not the exact number. The disc needs several bands because it fills only
        // about four fifths of its box, far short of fifteen sixteenths.
        size_t mostBands;
    } cases[] = {
        {"all transparent", Bitmap::filled(8, 6, 0x00000000), 0},
        {"opaque", Bitmap::filled(8, 6, 0x102030ff), 1},
        {"a patch with margins", pictureWithMargins(), 1},
        {"two lines apart, and a faint texel in a corner", twoLines(), 3},
        {"a disc", disc(), 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto texture = Texture::fromBitmap(c.bitmap);
        const std::vector<Texture::Region>& bands = texture->visibleBands();
        expectBandsHoldWhatCanBeSeen(c.bitmap, bands);
        EXPECT_LE(bands.size(), c.mostBands);
    }
}

TEST(VisibleBands, OfARegionAreInItsOwnPixelsAndFollowNewPixels) {
    const auto sheet = Texture::fromBitmap(pictureWithMargins());
    // The region takes columns 8 to 19 and rows 1 to 4 of the sheet. The patch with its ring ends
    // at column 14, which leaves columns 8 to 14, or 0 to 6 counted from the region's own edge.
    const auto region = Texture::region(sheet, {8, 1, 12, 4});
    ASSERT_EQ(region->visibleBands().size(), 1u);
    const Texture::Region band = region->visibleBands()[0];
    EXPECT_EQ(band.x, 0);  // the patch goes on left of the region
    EXPECT_EQ(band.y, 0);
    EXPECT_EQ(band.width, 7);  // up to column 13 and one beyond, of the sheet
    EXPECT_EQ(band.height, 4);

    auto texture = Texture::fromBitmap(Bitmap::filled(8, 6, 0x00000000));
    // Asking for the bands before the pixels change matters: an answer remembered from the blank
    // bitmap must not outlive setBitmap, which changes the size as well.
    EXPECT_TRUE(texture->visibleBands().empty());
    texture->setBitmap(pictureWithMargins());
    EXPECT_EQ(bandArea(texture->visibleBands()), 10 * 8);
}

// The vertices of every quad of the last frame.
std::vector<Vertex> drawnVertices(const HeadlessScene& scene) {
    // Joins the draw calls in drawing order, so each run of four vertices is one quad however the
    // quads were batched.
    std::vector<Vertex> vertices;
    for (const auto& draw : scene.backend->drawCalls()) {
        vertices.insert(vertices.end(), draw.vertices.begin(), draw.vertices.end());
    }
    return vertices;
}

// The area of the quads, four vertices each.
double area(const std::vector<Vertex>& quads) {
    double sum = 0;
    for (size_t i = 0; i + 3 < quads.size(); i += 4) {
        const Vertex* q = &quads[i];
        // The cross product of the edges from corner 0 to corners 1 and 2 is the area of a
        // parallelogram, so the fourth corner is not needed. A mirrored quad gives a negative
        // product, hence the absolute value.
        sum +=
            std::abs((q[1].x - q[0].x) * (q[2].y - q[0].y) - (q[1].y - q[0].y) * (q[2].x - q[0].x));
    }
    return sum;
}

// The page texture coordinate that the whole quad `q` shows at (x, y).
std::pair<double, double> pageCoordinateAt(const Vertex* q, double x, double y) {
    // Writes the point as corner 0 plus s times the edge to corner 1 plus t times the edge to
    // corner 2, solves for s and t, and mixes the texture coordinates in the same shares. With s =
    // 0.5 and t = 0 that is the middle of the first edge. The quad must have an area, or the
    // divisor is zero.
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
    // Shows the part of the picture between the given texture coordinates on a quad of unchanged
    // size. A u0 greater than u1 mirrors it.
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
        // A 1 stands for a quad kept whole and a 0 for one not drawn. In the mirrored half, the
        // patch with its ring covers u from 0.25 to 0.75 and v from 0.1 to 0.9; of the shown 0 to
        // 0.5 and 0 to 0.3 that leaves a half and two thirds, so a third of the quad.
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
             // The region holds columns 4 to 15. The patch with its ring takes 10 of these 12
             // columns and 8 of the 10 rows.
             return image(Texture::region(sheet, {4, 0, 12, 10}));
         },
         10.0 / 12 * 0.8},
        {"its opacity scaled by a colour matrix",
         [&] {
             auto shown = image(sheet);
             ColorMatrix fade;
             // Entry 18 multiplies opacity, so texels with none still have none and the margins
             // can be cut. Entry 19, used further down, adds opacity and makes the margins
             // visible.
             fade.values[18] = 0.5f;
             shown->setFilter(std::make_shared<ColorMatrixFilter>(fade));
             return shown;
         },
         around},
        {"two lines apart, and a faint texel in a corner",
         [&] {
             auto shown = image(Texture::fromBitmap(twoLines()));
             shown->setPosition(100.5f, 300.25f);
             return shown;
         },
         (180.0 * 18 + 60 * 18 + 2 * 2) / (200 * 120)},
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
             // A tint that varies over the quad would be blended over a smaller piece if the cut
             // quads took the corner colours of the whole, so such a quad must not be cut.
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
             // Without blending, transparent texels replace what lies below them, so the margins
             // do change the picture.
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
        // A new scene for each case, so the image is the only thing drawn and the reference is
        // exactly four vertices.
        HeadlessScene scene;
        scene.stage().addChild(c.make());
        // The same image is drawn both times and only this switch differs, so any difference
        // between the frames comes from the trimming.
        scene.engine->renderSupport().setMarginTrimming(false);
        scene.frame();
        const std::vector<Vertex> whole = drawnVertices(scene);
        scene.engine->renderSupport().setMarginTrimming(true);
        scene.frame();
        const std::vector<Vertex> cut = drawnVertices(scene);

        ASSERT_EQ(whole.size(), 4u);
        // Here u runs from 0 to 0.2, columns 0 to 3, while the visible part starts at column 5.
        // With no quads left, the checks below have nothing to compare.
        if (c.areaLeft == 0) {
            EXPECT_TRUE(cut.empty()) << "a quad that can show nothing is not drawn";
            continue;
        }
        ASSERT_EQ(cut.size() % 4, 0u);
        ASSERT_FALSE(cut.empty());
        EXPECT_NEAR(area(cut) / area(whole), c.areaLeft, 1e-4);
        // Each corner of a cut quad is looked up on the whole quad: the texture coordinates there
        // must match, or the picture would shift or stretch. Corner colours are compared by their
        // place within the quad.
        for (size_t i = 0; i < cut.size(); ++i) {
            const auto [u, v] = pageCoordinateAt(whole.data(), cut[i].x, cut[i].y);
            EXPECT_NEAR(cut[i].u, u, 1e-5);
            EXPECT_NEAR(cut[i].v, v, 1e-5);
            EXPECT_EQ(cut[i].color, whole[i % 4].color);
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
