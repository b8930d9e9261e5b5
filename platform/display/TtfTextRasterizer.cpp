/*
 * Turns styled text into line lists, sizes and pictures. Text is first cut at explicit breaks,
 * then, if the style wraps, filled greedily into lines by measured pixel width; rasterize renders
 * those lines one by one and merges their alpha into a white, transparent picture. The public
 * methods that measure or draw get their font from font(), which opens it on first use and keeps
 * it in a cache shared by them all. Font work is done in whole pixels: units are multiplied by the
 * scale on the way in, and lineWidth and lineHeight divide by it on the way out.
 */
#include "platform/display/TtfTextRasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "platform/display/SdlSurface.h"
#include "platform/runtime/AppDirectory.h"
#include "platform/runtime/Log.h"

namespace platform::display {
namespace {

using platform::runtime::Log;
using platform::runtime::logLine;

// Width in pixels of one line, as the font would draw it.
using Measure = std::function<int(const std::string&)>;

// Alpha is the lowest byte. drawLine changes alpha alone, so the colour set here is the one that
// every glyph pixel keeps.
constexpr std::uint32_t kTransparentWhite = 0xFFFFFF00;  // white so filtered edges stay white

// '\r' counts as blank so that a "\r\n" break leaves nothing behind once splitAtBreaks has cut at
// the '\n'.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The game's texts put spaces around explicit breaks ("on Facebook \n + 0.1"); they must not
// show as a leading blank or shift a centred line.
std::string trimmed(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    return std::string(text.substr(begin, end - begin));
}

// Gives one paragraph more than there are breaks: "a\n\nb" becomes "a", "", "b", and empty text
// becomes one empty paragraph. The result is therefore never empty, which rasterize relies on when
// it subtracts one from the line count.
std::vector<std::string> splitAtBreaks(std::string_view text) {
    std::vector<std::string> paragraphs;
    size_t start = 0;
    while (true) {
        const size_t newline = text.find('\n', start);
        if (newline == std::string_view::npos) {
            paragraphs.push_back(trimmed(text.substr(start)));
            return paragraphs;
        }
        paragraphs.push_back(trimmed(text.substr(start, newline - start)));
        start = newline + 1;
    }
}

// Runs of blanks count as one separator and yield no empty words; the original spacing is lost,
// and wrapParagraph joins words again with single spaces.
std::vector<std::string> splitWords(const std::string& paragraph) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start < paragraph.size()) {
        while (start < paragraph.size() && isBlank(paragraph[start])) {
            ++start;
        }
        size_t end = start;
        while (end < paragraph.size() && !isBlank(paragraph[end])) {
            ++end;
        }
        if (end > start) {
            words.push_back(paragraph.substr(start, end - start));
        }
        start = end;
    }
    return words;
}

// Length in bytes of the UTF-8 sequence that starts with `lead` (1 for stray bytes).
size_t utf8Length(unsigned char lead) {
    // Tested from the highest lead byte down, so each test needs only a lower bound: 0xE2 fails
    // the first and gives 3. Continuation bytes (0x80 to 0xBF) fall through to 1, which keeps
    // breakWord moving.
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

// Splits a word that is wider than the box alone into pieces that fit, at character
// boundaries; every piece holds at least one character.
std::vector<std::string> breakWord(const std::string& word, int maxWidth, const Measure& measure) {
    std::vector<std::string> pieces;
    std::string piece;
    for (size_t i = 0; i < word.size();) {
        // Capped at what is left of the word: if it ends in a lone 0xE2, the length is 1 instead
        // of 3, and i stops exactly at the end.
        const size_t length =
            std::min(utf8Length(static_cast<unsigned char>(word[i])), word.size() - i);
        const std::string character = word.substr(i, length);
        // The whole piece is measured again with each character, since kerning can make it differ
        // from the sum of its parts. The test for an empty piece lets a character wider than the
        // box through, so no empty piece is stored.
        if (!piece.empty() && measure(piece + character) > maxWidth) {
            pieces.push_back(piece);
            piece.clear();
        }
        piece += character;
        i += length;
    }
    if (!piece.empty()) {
        pieces.push_back(piece);
    }
    return pieces;
}

// Greedy filling: words join a line while it fits; a word that does not fit starts a new line,
// and one that does not fit even alone is broken by characters.
void wrapParagraph(const std::string& paragraph, int maxWidth, const Measure& measure,
                   std::vector<std::string>& lines) {
    const std::vector<std::string> words = splitWords(paragraph);
    // An empty paragraph still takes up a line; without it, blank lines between breaks would
    // vanish and the text below would move up.
    if (words.empty()) {
        lines.emplace_back();
        return;
    }
    std::string line;
    for (const std::string& word : words) {
        const std::string candidate = line.empty() ? word : line + " " + word;
        // With 10 pixels a character and a box of 50, "ab cde fghijkl" gives "ab" (adding "cde"
        // makes 60), then "cde", then "fghijkl" at 70 is broken into "fghij" and "kl".
        if (measure(candidate) <= maxWidth) {
            line = candidate;
            continue;
        }
        if (!line.empty()) {
            lines.push_back(line);
            line.clear();
        }
        if (measure(word) <= maxWidth) {
            line = word;
            continue;
        }
        // The current line was stored and cleared above, so the pieces follow it in order. The
        // last piece is stored as a finished line too, so the next word begins a new one.
        for (std::string& piece : breakWord(word, maxWidth, measure)) {
            lines.push_back(std::move(piece));
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
}

// Each paragraph adds at least one line. Without wrapping, neither maxWidth nor measure is used,
// so callers that have no font may pass 0 and null.
std::vector<std::string> breakIntoLines(std::string_view text, bool wrap, int maxWidth,
                                        const Measure* measure) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitAtBreaks(text)) {
        if (!wrap || measure == nullptr) {
            lines.push_back(paragraph);
        } else {
            wrapParagraph(paragraph, maxWidth, *measure, lines);
        }
    }
    return lines;
}

// Rounds to the nearest pixel, halves upwards: size 15 at scale 1.5 is 22.5 and becomes 23. The
// lower limit of 1 keeps a tiny or zero size from reaching SDL_ttf as 0.
int pixelSizeFor(const TextStyle& style, float scale) {
    return std::max(1, static_cast<int>(std::lround(style.size * scale)));
}

int textWidth(TTF_Font* font, const std::string& text) {
    int width = 0;
    int height = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) {
        return 0;
    }
    return width;
}

// Where a span of `extent` pixels starts in `room` pixels; negative when it overflows.
int horizontalOffset(HAlign align, int room, int extent) {
    switch (align) {
        case HAlign::Left:
            return 0;
        case HAlign::Center:
            // A line of 130 pixels centred in 100 starts at -15 and loses 15 at each side; aligned
            // right it starts at -30 and loses them all on the left.
            return (room - extent) / 2;
        case HAlign::Right:
            return room - extent;
    }
    return 0;
}

int verticalOffset(VAlign align, int room, int extent) {
    switch (align) {
        case VAlign::Top:
            return 0;
        case VAlign::Center:
            return (room - extent) / 2;
        case VAlign::Bottom:
            return room - extent;
    }
    return 0;
}

// Lays the coverage of one rendered line over the picture at (left, top), clipped to it.
void drawLine(Bitmap& target, SDL_Surface* line, int left, int top) {
    // In this format the bytes lie in memory as red, green, blue, alpha on any machine, so alpha
    // is at offset 3 below.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        return;
    }
    const int firstX = std::max(0, -left);
    const int lastX = std::min(rgba->w, target.width - left);
    const int firstY = std::max(0, -top);
    const int lastY = std::min(rgba->h, target.height - top);
    const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
    for (int y = firstY; y < lastY; ++y) {
        // Rows are stepped by pitch because SDL may pad them beyond four bytes a pixel.
        const std::uint8_t* row = source + static_cast<size_t>(y) * rgba->pitch;
        for (int x = firstX; x < lastX; ++x) {
            const int coverage = row[x * 4 + 3];
            std::uint8_t* pixel = target.pixel(left + x, top + y);
            // Adds coverage to what is already there instead of replacing it, so lines that
            // overlap do not erase each other. Two layers of 128 give 128 + 128 * 127 / 255 = 191,
            // and the sum cannot pass 255.
            pixel[3] = static_cast<std::uint8_t>(coverage + pixel[3] * (255 - coverage) / 255);
        }
    }
}

}  // namespace

void TtfTextRasterizer::FontCloser::operator()(_TTF_Font* font) const {
    TTF_CloseFont(font);
}

TtfTextRasterizer::Library::Library() {
    ready = TTF_Init() == 0;
    if (!ready) {
        Log::warning(logLine("TtfTextRasterizer - init(): ", TTF_GetError()));
    }
}

TtfTextRasterizer::Library::~Library() {
    if (ready) {
        // A failed TTF_Init added nothing to the count, so quitting after it would take away a
        // count that another rasterizer holds.
        TTF_Quit();
    }
}

std::filesystem::path TtfTextRasterizer::defaultFontDir() {
    // A variable that is set but empty counts as unset; otherwise the font would be looked for
    // relative to the working directory.
    if (const char* fromEnvironment = std::getenv("ZOR_FONT_DIR");
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    // No build folder is compiled in: an installed program finds its fonts where it lies.
    return runtime::AppDirectory::path() / "fonts";
}

TtfTextRasterizer::TtfTextRasterizer(std::filesystem::path fontDir)
    : fontDir_(std::move(fontDir)) {}

TtfTextRasterizer::~TtfTextRasterizer() = default;

void TtfTextRasterizer::registerFont(const std::string& name, std::filesystem::path path) {
    registered_[name] = std::move(path);
    // Forgets an earlier failure, so that font() tries the name again with the new path.
    unusableFonts_.erase(name);
    // Drops the name at every size and weight, since font() looks in the cache before it asks for
    // a path. This closes the fonts, so a pointer got from font() must not be kept across this
    // call.
    std::erase_if(fonts_, [&](const auto& entry) { return std::get<0>(entry.first) == name; });
}

std::filesystem::path TtfTextRasterizer::fontPath(const std::string& name) const {
    // Registered names come first, so registering a file under the built-in name replaces the
    // built-in font. An empty path means the name is unknown.
    if (const auto found = registered_.find(name); found != registered_.end()) {
        return found->second;
    }
    if (name == kBuiltInFont) {
        return fontDir_ / kBuiltInFontFile;
    }
    return {};
}

// Returns a borrowed pointer that fonts_ owns, or null when there is no usable font. Failures are
// remembered by name alone, so one failed size stops further opening at other sizes, while sizes
// already open are still found.
_TTF_Font* TtfTextRasterizer::font(const TextStyle& style, int pixelSize) {
    const FontKey key{style.font, pixelSize, style.bold};
    if (const auto open = fonts_.find(key); open != fonts_.end()) {
        return open->second.get();
    }
    if (!library_.ready || unusableFonts_.contains(style.font)) {
        return nullptr;
    }
    const std::filesystem::path path = fontPath(style.font);
    if (path.empty()) {
        Log::warning(logLine("TtfTextRasterizer - font(", style.font, "): not registered"));
        unusableFonts_.insert(style.font);
        return nullptr;
    }
    FontPtr opened(TTF_OpenFont(path.string().c_str(), pixelSize));
    if (!opened) {
        Log::warning(logLine("TtfTextRasterizer - font(", style.font, "): cannot open ",
                             path.string(), ": ", TTF_GetError()));
        unusableFonts_.insert(style.font);
        return nullptr;
    }
    // Set once before the font is stored. Bold is part of the key, so the two weights are separate
    // font objects and neither changes the other's style.
    TTF_SetFontStyle(opened.get(), style.bold ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    return fonts_.emplace(key, std::move(opened)).first->second.get();
}

bool TtfTextRasterizer::canRender(const TextStyle& style, float scale) {
    return font(style, pixelSizeFor(style, scale)) != nullptr;
}

float TtfTextRasterizer::lineWidth(std::string_view line, const TextStyle& style, float scale) {
    TTF_Font* opened = font(style, pixelSizeFor(style, scale));
    // This must come before the division by scale. At scale 2, a line measured at 61 pixels is
    // 30.5 units wide.
    if (opened == nullptr || scale <= 0) {
        return 0;
    }
    return static_cast<float>(textWidth(opened, std::string(line))) / scale;
}

float TtfTextRasterizer::lineHeight(const TextStyle& style, float scale) {
    TTF_Font* opened = font(style, pixelSizeFor(style, scale));
    if (opened == nullptr || scale <= 0) {
        return 0;
    }
    return static_cast<float>(TTF_FontLineSkip(opened)) / scale;
}

std::vector<std::string> TtfTextRasterizer::layoutLines(std::string_view text,
                                                        const TextStyle& style, float boxWidth) {
    TTF_Font* opened = font(style, pixelSizeFor(style, 1.0f));
    if (opened == nullptr) {
        return breakIntoLines(text, false, 0, nullptr);
    }
    const Measure measure = [opened](const std::string& line) { return textWidth(opened, line); };
    // The small addition keeps rounding noise from costing a pixel: 99.9995 counts as 100, while
    // 99.5 is still cut to 99.
    const int maxWidth = static_cast<int>(std::floor(boxWidth + 1e-3f));
    return breakIntoLines(text, style.wrap, maxWidth, &measure);
}

Bitmap TtfTextRasterizer::rasterize(std::string_view text, const TextStyle& style, float boxWidth,
                                    float boxHeight, float scale) {
    // Rounds up so that a part of a pixel still gets a column, but ignores noise: 100.25 becomes
    // 101 and 100.0004 stays 100.
    const int width = std::max(0, static_cast<int>(std::ceil(boxWidth * scale - 1e-3f)));
    const int height = std::max(0, static_cast<int>(std::ceil(boxHeight * scale - 1e-3f)));
    Bitmap picture = Bitmap::filled(width, height, kTransparentWhite);
    // The size is checked here because pixelSizeFor would raise zero to 1 and tiny text would be
    // drawn.
    if (picture.empty() || style.size <= 0) {
        return picture;
    }
    TTF_Font* opened = font(style, pixelSizeFor(style, scale));
    if (opened == nullptr) {
        return picture;
    }
    const Measure measure = [opened](const std::string& line) { return textWidth(opened, line); };
    const std::vector<std::string> lines = breakIntoLines(text, style.wrap, width, &measure);

    const int lineSkip = TTF_FontLineSkip(opened);
    const int fontHeight = TTF_FontHeight(opened);
    // The last line counts with its full height, not the skip: three lines with skip 20 and height
    // 24 make 2 * 20 + 24 = 64.
    const int blockHeight = static_cast<int>(lines.size() - 1) * lineSkip + fontHeight;
    int top = verticalOffset(style.vAlign, height, blockHeight);
    const SDL_Color white{255, 255, 255, 255};
    for (const std::string& line : lines) {
        // Lines wholly above or below the picture are not rendered, but top still moves on past
        // them, so the lines that do show keep their place.
        if (!line.empty() && top < height && top + fontHeight > 0) {
            SurfacePtr rendered(TTF_RenderUTF8_Blended(opened, line.c_str(), white));
            if (rendered) {
                const int left = horizontalOffset(style.hAlign, width, rendered->w);
                drawLine(picture, rendered.get(), left, top);
            }
        }
        top += lineSkip;
    }
    return picture;
}

}  // namespace platform::display
