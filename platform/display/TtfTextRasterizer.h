#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/display/TextRasterizer.h"

struct _TTF_Font;

namespace platform::display {

// Rasterises text with SDL2_ttf (FreeType). Fonts are looked up by name: "Audiowide" is the
// game's built-in font, found in the font folder; others come from registerFont. Each font is
// opened once per pixel size and weight and kept open. A font that cannot be opened is reported
// once and draws nothing: its pictures are transparent, never an error.
class TtfTextRasterizer final : public TextRasterizer {
  public:
    // The name under which the game's built-in font is known.
    static constexpr std::string_view kBuiltInFont = "Audiowide";
    // The file of the built-in font inside the font folder.
    static constexpr std::string_view kBuiltInFontFile = "Audiowide_400Regular.ttf";

    // The folder of the built-in font: $ZOR_FONT_DIR when set, else fonts/ in the application
    // folder.
    static std::filesystem::path defaultFontDir();

    // `fontDir` is where the built-in font is read from.
    explicit TtfTextRasterizer(std::filesystem::path fontDir = defaultFontDir());
    ~TtfTextRasterizer() override;
    TtfTextRasterizer(const TtfTextRasterizer&) = delete;
    TtfTextRasterizer& operator=(const TtfTextRasterizer&) = delete;

    // Makes a font file known by name (replacing an earlier one of that name).
    void registerFont(const std::string& name, std::filesystem::path path);
    // Whether the style's font opens at the given scale.
    bool canRender(const TextStyle& style, float scale = 1.0f);
    // The width of one line of text in units, as drawn at `scale` pixels per unit.
    float lineWidth(std::string_view line, const TextStyle& style, float scale = 1.0f);
    // The distance in units between the tops of two lines (the font's line skip) at `scale`.
    float lineHeight(const TextStyle& style, float scale = 1.0f);

    // Lines as drawn at one pixel per unit (see rasterize for other scales).
    std::vector<std::string> layoutLines(std::string_view text, const TextStyle& style,
                                         float boxWidth) override;
    // Lines are laid out again at the pixel size of `scale`, so hinting never pushes a line
    // past the box; what still overflows the box is clipped.
    Bitmap rasterize(std::string_view text, const TextStyle& style, float boxWidth, float boxHeight,
                     float scale) override;

  private:
    struct FontCloser {
        void operator()(_TTF_Font* font) const;
    };
    using FontPtr = std::unique_ptr<_TTF_Font, FontCloser>;
    using FontKey = std::tuple<std::string, int, bool>;  // name, pixel size, bold

    // Keeps SDL_ttf initialised while any rasterizer lives (its init calls are counted).
    struct Library {
        Library();
        ~Library();
        bool ready = false;
    };

    _TTF_Font* font(const TextStyle& style, int pixelSize);
    std::filesystem::path fontPath(const std::string& name) const;

    Library library_;  // first member: outlives every open font
    std::filesystem::path fontDir_;
    std::map<std::string, std::filesystem::path> registered_;
    std::map<FontKey, FontPtr> fonts_;
    std::set<std::string> unusableFonts_;  // reported once, not retried until re-registered
};

}  // namespace platform::display
