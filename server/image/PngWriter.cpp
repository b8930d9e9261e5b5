/*
 * Writes a bitmap out as a complete PNG file held in a string. The rows are first gathered into
 * one raw buffer, which is wrapped as a zlib stream and then placed in a chunk between the header
 * and the end chunk. Two checksums are involved: Adler-32 over the raw rows and CRC-32 over each
 * chunk.
 */
#include "server/image/PngWriter.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace devserver {
namespace {

// Entry n is the remainder of the byte n after eight shifts, so that crc32 can take a whole byte
// per step.
std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}

std::uint32_t crc32(std::string_view bytes) {
    static const auto table = makeCrcTable();
    std::uint32_t c = 0xffffffffu;
    for (const char byte : bytes) {
        c = table[(c ^ static_cast<std::uint8_t>(byte)) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffu;
}

// Both sums stay below 65521, so each fits its 16-bit half. For the single byte 97, a and b both
// end at 98 and the result is 0x00620062.
std::uint32_t adler32(std::string_view bytes) {
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char byte : bytes) {
        a = (a + static_cast<std::uint8_t>(byte)) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value >> 24));
    out.push_back(static_cast<char>(value >> 16));
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value));
}

// The length counts the data alone, while the checksum covers the type and the data.
void appendChunk(std::string& png, std::string_view type, std::string_view data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    std::string typed(type);
    typed.append(data);
    png.append(typed);
    appendBigEndian(png, crc32(typed));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlibStored(std::string_view raw) {
    std::string out{"\x78\x01", 2};
    constexpr std::size_t kMaxBlock = 65535;
    std::size_t offset = 0;
    // The body runs once even for empty input, since the stream needs a block marked as last.
    do {
        const std::size_t length = std::min(kMaxBlock, raw.size() - offset);
        const bool last = offset + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        // A stored block repeats its length with the bits inverted, low byte first like the length
        // itself.
        out.push_back(static_cast<char>(~length & 0xff));
        out.push_back(static_cast<char>((~length >> 8) & 0xff));
        out.append(raw.substr(offset, length));
        offset += length;
    } while (offset < raw.size());
    appendBigEndian(out, adler32(raw));
    return out;
}

}  // namespace

std::string encodePng(const platform::display::Bitmap& bitmap) {
    std::string raw;
    const std::size_t rowBytes = static_cast<std::size_t>(bitmap.width) * 4;
    // Each row has one filter byte in front: a 128 x 128 picture takes (512 + 1) * 128 = 65664
    // bytes, so two stored blocks.
    raw.reserve((rowBytes + 1) * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        raw.push_back(0);  // filter: none
        raw.append(reinterpret_cast<const char*>(bitmap.pixel(0, y)), rowBytes);
    }
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(bitmap.width));
    appendBigEndian(header, static_cast<std::uint32_t>(bitmap.height));
    header.append({8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter choice, no interlace

    std::string png{"\x89PNG\r\n\x1a\n", 8};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlibStored(raw));
    appendChunk(png, "IEND", {});
    return png;
}

}  // namespace devserver
