/*
 * Checks the layout and drawing of text with a real font. Layout tests compare the lines returned
 * with the widths the rasterizer itself measures, so they do not depend on exact glyph sizes.
 * Drawing tests reduce each picture to the box around its ink and compare boxes between pictures
 * that differ in one setting. The last two tests use a font folder that does not exist, to check
 * the fallback and the registering of fonts. Pixel tolerances allow for the blank space around
 * glyphs and for rounding.
 */
#include "platform/display/TtfTextRasterizer.h"

#include <gtest/gtest.h>

#include <numeric>

#include "MediaTestSupport.h"

namespace platform::display {
namespace {

using testing::LogCapture;

// The rectangle of pixels with any coverage; `found` is false for a blank picture.
struct Ink {
    // Check this before using the sizes: a blank picture leaves the edges at 0, for which width
    // and height would still say 1.
    bool found = false;
    int left = 0, right = 0, top = 0, bottom = 0;  // inclusive
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    double centreX() const { return (left + right) / 2.0; }
    double centreY() const { return (top + bottom) / 2.0; }
};

Ink inkOf(const Bitmap& bitmap) {
    Ink ink;
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            if (bitmap.pixel(x, y)[3] == 0) {
                continue;
            }
            if (!ink.found) {
                // The first inked pixel sets all four edges; starting from the zeros would pin
                // left and top to 0.
                ink = {true, x, x, y, y};
            }
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Size 40 at scale 1 is what the pixel limits in the tests below are chosen for.
TextStyle style(HAlign h = HAlign::Center, VAlign v = VAlign::Center, bool wrap = true) {
    TextStyle s;
    s.size = 40;
    s.hAlign = h;
    s.vAlign = v;
    s.wrap = wrap;
    return s;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // Puts back the single space that wrapping takes out at a break, so wrapped lines can be
        // compared with their source.
        text += (text.empty() ? "" : " ") + line;
    }
    return text;
}

class TtfTextRasterizerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a missing font gives one clear
        // message instead of many odd ones.
        ASSERT_TRUE(rasterizer.canRender(style()))
            << "the Audiowide font is missing from " << ZOR_DEFAULT_FONT_DIR
            << " (scripts/setup installs it)";
    }

    TtfTextRasterizer rasterizer{ZOR_DEFAULT_FONT_DIR};
};

struct ExactLayout {
    std::string text;
    float width;
    bool wrap;
    std::vector<std::string> lines;
};

TEST_F(TtfTextRasterizerTest, LayoutBreaksAtNewlinesAndDropsTheBlanksAroundThem) {
    // A width of 1000 leaves only the newlines to break at, and a width of 50 is ignored when
    // wrapping is off. Two newlines in a row keep the empty line between them, and empty text is
    // one empty line, not none.
    const std::vector<ExactLayout> cases = {
        {"PLAY", 1000, true, {"PLAY"}},
        {"ROCK crushes LIZARD", 1000, true, {"ROCK crushes LIZARD"}},
        {"Signin on Facebook \n + 0.1 to SM", 1000, true, {"Signin on Facebook", "+ 0.1 to SM"}},
        {"one\ntwo\n\nfour", 1000, true, {"one", "two", "", "four"}},
        {"  padded  ", 1000, true, {"padded"}},
        {"no wrapping here at all", 50, false, {"no wrapping here at all"}},
        {"kept \n apart", 50, false, {"kept", "apart"}},
        {"", 100, true, {""}},
    };
    for (const ExactLayout& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(
            rasterizer.layoutLines(c.text, style(HAlign::Center, VAlign::Center, c.wrap), c.width),
            c.lines);
    }
}

TEST_F(TtfTextRasterizerTest, WrapsAtSpacesWithinTheBoxWidth) {
    const std::string text = "SCISSORS cuts PAPER covers ROCK crushes LIZARD poisons SPOCK";
    const float width = 330;
    const std::vector<std::string> lines = rasterizer.layoutLines(text, style(), width);
    ASSERT_GT(lines.size(), 2u);
    // No word is lost, repeated or moved, and each break uses up exactly one space.
    EXPECT_EQ(joined(lines), text);
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(rasterizer.lineWidth(lines[i], style()), width);
        if (i + 1 < lines.size()) {
            // Greedy: the next line's first word would not have fitted on this one.
            const std::string next = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(rasterizer.lineWidth(lines[i] + " " + next, style()), width);
        }
    }
}

TEST_F(TtfTextRasterizerTest, ALongWordGetsItsOwnLineAndBreaksOnlyWhenItAloneIsTooWide) {
    const std::string word = "ACHIEVEMENTS";
    // The extra 1 leaves slack for rounding but is too little for a neighbour, so "a" and "b" must
    // go on lines of their own while the word stays whole.
    const float fitsAlone = rasterizer.lineWidth(word, style()) + 1;
    EXPECT_EQ(rasterizer.layoutLines("a " + word + " b", style(), fitsAlone),
              (std::vector<std::string>{"a", word, "b"}));

    // Wide enough for four letters of the word, so it has to break inside.
    const float narrow = rasterizer.lineWidth("ACHI", style()) + 1;
    const std::vector<std::string> pieces = rasterizer.layoutLines(word, style(), narrow);
    ASSERT_GT(pieces.size(), 1u);
    // Joined without spaces, the pieces must give the word again: nothing such as a hyphen may be
    // added at a break.
    EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::string()), word);
    for (const std::string& piece : pieces) {
        EXPECT_LE(rasterizer.lineWidth(piece, style()), narrow) << piece;
    }

    // Multi-byte characters are never split: each piece starts on a character boundary.
    const std::string accented = "ÀÉÎÕÜÀÉÎÕÜÀÉÎÕÜ";
    const std::vector<std::string> accentedPieces =
        rasterizer.layoutLines(accented, style(), rasterizer.lineWidth("ÀÉÎ", style()) + 1);
    ASSERT_GT(accentedPieces.size(), 1u);
    EXPECT_EQ(std::accumulate(accentedPieces.begin(), accentedPieces.end(), std::string()),
              accented);
    for (const std::string& piece : accentedPieces) {
        ASSERT_FALSE(piece.empty());
        // In UTF-8 the later bytes of a character have the form 10xxxxxx, which this mask turns
        // into 0x80. À is C3 80, so a piece cut in its middle would start with 80 and fail.
        EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80) << piece;
    }
}

TEST_F(TtfTextRasterizerTest, PictureHasTheBoxSizeInPixelsAndWhiteInk) {
    // The size in pixels is rounded up: 100.5 × 2 = 201, and 20.2 × 2 = 40.4 becomes 41.
    const Bitmap picture = rasterizer.rasterize("Hi", style(), 100.5f, 20.2f, 2.0f);
    EXPECT_EQ(picture.width, 201);
    EXPECT_EQ(picture.height, 41);
    const Ink ink = inkOf(picture);
    ASSERT_TRUE(ink.found);
    // Colour is checked in the clear pixels too. Only alpha carries the shape, so a tint can
    // colour the text and filtering at the edges mixes in no dark.
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        ASSERT_EQ(picture.pixels[i], 255);
        ASSERT_EQ(picture.pixels[i + 1], 255);
        ASSERT_EQ(picture.pixels[i + 2], 255);
    }
}

TEST_F(TtfTextRasterizerTest, HorizontalAlignmentMovesTheInk) {
    const float width = 600;
    const Ink left = inkOf(rasterizer.rasterize("ROCK", style(HAlign::Left), width, 100, 1));
    const Ink centre = inkOf(rasterizer.rasterize("ROCK", style(HAlign::Center), width, 100, 1));
    const Ink right = inkOf(rasterizer.rasterize("ROCK", style(HAlign::Right), width, 100, 1));
    ASSERT_TRUE(left.found && centre.found && right.found);
    EXPECT_LT(left.left, 8);
    EXPECT_NEAR(centre.centreX(), width / 2, 4);
    EXPECT_GT(right.right, width - 8);
    EXPECT_LT(left.left, centre.left);
    EXPECT_LT(centre.left, right.left);
    // The same glyphs are drawn in each case, so moving them must not change the width of the ink.
    EXPECT_EQ(left.width(), right.width());
}

TEST_F(TtfTextRasterizerTest, EveryLineIsAlignedOnItsOwn) {
    const Bitmap picture =
        rasterizer.rasterize("WIDE WIDE WIDE\nI", style(HAlign::Right, VAlign::Top), 600, 200, 1);
    const float lineSkip = rasterizer.lineHeight(style());
    // A copy, with the rows of the first line made transparent, so that the second line can be
    // measured alone while the original still gives the right edge of both.
    Bitmap secondLine = picture;
    for (int y = 0; y < static_cast<int>(lineSkip); ++y) {
        for (int x = 0; x < picture.width; ++x) {
            secondLine.pixel(x, y)[3] = 0;
        }
    }
    const Ink both = inkOf(picture);
    const Ink lone = inkOf(secondLine);
    ASSERT_TRUE(lone.found);
    EXPECT_NEAR(lone.right, both.right, 3);  // the short line ends where the long one does
    // A single narrow letter; a greater width would mean that parts of the first line were left
    // in.
    EXPECT_LT(lone.width(), 30);
}

TEST_F(TtfTextRasterizerTest, VerticalAlignmentPlacesTheBlock) {
    const float height = 300;
    const Ink top =
        inkOf(rasterizer.rasterize("HELLO", style(HAlign::Center, VAlign::Top), 500, height, 1));
    const Ink centre = inkOf(rasterizer.rasterize("HELLO", style(), 500, height, 1));
    const Ink bottom =
        inkOf(rasterizer.rasterize("HELLO", style(HAlign::Center, VAlign::Bottom), 500, height, 1));
    ASSERT_TRUE(top.found && centre.found && bottom.found);
    EXPECT_LT(top.top, 20);
    EXPECT_NEAR(centre.centreY(), height / 2, 6);
    EXPECT_GT(bottom.bottom, height - 20);
    // Alignment moves the block but must not clip or stretch it.
    EXPECT_EQ(top.height(), bottom.height());
}

TEST_F(TtfTextRasterizerTest, LinesAreOneLineSkipApart) {
    const float skip = rasterizer.lineHeight(style());
    EXPECT_GT(skip, 30);
    const Bitmap one = rasterizer.rasterize("H", style(HAlign::Left, VAlign::Top), 200, 300, 1);
    const Bitmap two = rasterizer.rasterize("H\nH", style(HAlign::Left, VAlign::Top), 200, 300, 1);
    // Aligned to the top, the first H is in the same place in both pictures, so the bottoms differ
    // by the second line alone. The skip is cut to whole pixels, as line positions are.
    EXPECT_EQ(inkOf(two).bottom - inkOf(one).bottom, static_cast<int>(skip));
    // Centred, the pair of lines sits around the middle just as one line does.
    EXPECT_NEAR(inkOf(rasterizer.rasterize("H\nH", style(), 200, 300, 1)).centreY(), 150, 6);
}

TEST_F(TtfTextRasterizerTest, BoldIsWiderThanRegular) {
    TextStyle bold = style();
    bold.bold = true;
    const Ink regularInk = inkOf(rasterizer.rasterize("SPOCK", style(), 600, 100, 1));
    const Ink boldInk = inkOf(rasterizer.rasterize("SPOCK", bold, 600, 100, 1));
    EXPECT_GT(boldInk.width(), regularInk.width());
    // Measuring has to know about bold as drawing does, or bold text would be wrapped too late and
    // run out of its box.
    EXPECT_GT(rasterizer.lineWidth("SPOCK", bold), rasterizer.lineWidth("SPOCK", style()));
}

TEST_F(TtfTextRasterizerTest, ScaleSetsThePixelSizeOfTheGlyphs) {
    const Ink atOne = inkOf(rasterizer.rasterize("LIZARD", style(), 400, 100, 1));
    const Ink atTwo = inkOf(rasterizer.rasterize("LIZARD", style(), 400, 100, 2));
    // Glyph edges round to pixels separately at each scale, so the ink is only close to double.
    EXPECT_NEAR(atTwo.width(), 2.0 * atOne.width(), 4);
    EXPECT_NEAR(atTwo.height(), 2.0 * atOne.height(), 4);
}

TEST_F(TtfTextRasterizerTest, OverflowIsClippedNotScaled) {
    const std::string text = "WWWWWWWWWWWW";
    // A box wide enough for the whole text gives the true ink size to compare with; wrapping is
    // off so that the narrow box cannot break the text instead.
    const Ink roomy = inkOf(
        rasterizer.rasterize(text, style(HAlign::Center, VAlign::Center, false), 2000, 100, 1));
    const Bitmap tight =
        rasterizer.rasterize(text, style(HAlign::Center, VAlign::Center, false), 100, 100, 1);
    ASSERT_EQ(tight.width, 100);
    const Ink clipped = inkOf(tight);
    ASSERT_GT(roomy.width(), 100);
    // Centred text that is too wide runs out on both sides, so its ink touches both edges. An
    // unchanged height shows that the glyphs were not shrunk to fit.
    EXPECT_EQ(clipped.left, 0);
    EXPECT_EQ(clipped.right, 99);
    EXPECT_EQ(clipped.height(), roomy.height());
}

TEST(TtfTextRasterizerMissingFontTest, DrawsTransparentBoxAndLogsOnce) {
    TtfTextRasterizer rasterizer{"/nonexistent/fonts"};
    TextStyle ghost;
    ghost.font = "Ghost";
    rasterizer.registerFont("Ghost", "/nonexistent/ghost.ttf");

    // One case takes the built-in font from a missing folder, the other a registered font whose
    // file is missing. Both use the same rasterizer, so a warning for the first must not silence
    // the second.
    for (const TextStyle& s : {TextStyle{}, ghost}) {
        SCOPED_TRACE(s.font);
        LogCapture log;
        for (int i = 0; i < 3; ++i) {
            // The box keeps its size without a font, 120 × 1.5 = 180 by 30 × 1.5 = 45, so callers
            // get a picture to place as usual.
            const Bitmap picture = rasterizer.rasterize("ROCK", s, 120, 30, 1.5f);
            EXPECT_EQ(picture.width, 180);
            EXPECT_EQ(picture.height, 45);
            EXPECT_FALSE(inkOf(picture).found);
        }
        // Newlines still break lines and the blanks around them still go, though there is no font
        // to measure with.
        EXPECT_EQ(rasterizer.layoutLines("a \n b", s, 10), (std::vector<std::string>{"a", "b"}));
        // Three drawings and a layout have needed the font by now, yet its name may be in only one
        // logged line.
        EXPECT_EQ(log.linesWith(s.font).size(), 1u);
        EXPECT_FALSE(rasterizer.canRender(s));
    }
}

TEST(TtfTextRasterizerMissingFontTest, RegisteringAFontUnderAnUnknownNameMakesItUsable) {
    TtfTextRasterizer rasterizer{"/nonexistent/fonts"};
    TextStyle custom;
    custom.font = "Custom";
    LogCapture log;
    // Asked before the name is registered, so the failed lookup must not be remembered once
    // registerFont supplies a file.
    EXPECT_FALSE(rasterizer.canRender(custom));
    rasterizer.registerFont("Custom", std::filesystem::path(ZOR_DEFAULT_FONT_DIR) /
                                          TtfTextRasterizer::kBuiltInFontFile);
    EXPECT_TRUE(inkOf(rasterizer.rasterize("OK", custom, 100, 40, 1)).found);
}

}  // namespace
}  // namespace platform::display
