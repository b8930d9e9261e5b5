#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/controls/ImageFetcher.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"

namespace platform::controls::testing {

// A folder of its own under the system's temporary folder, removed with the object.
struct TempFolder {
    TempFolder() {
        static int counter = 0;
        path = std::filesystem::temp_directory_path() /
               ("controls-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// The bytes of a PNG file of one colour (0xRRGGBBAA).
inline std::string pngBytes(int width, int height, std::uint32_t rgba) {
    TempFolder folder;
    const auto file = folder.path / "picture.png";
    display::ImageDecoder::encodePng(display::Bitmap::filled(width, height, rgba), file);
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fetcher that keeps every request until the test answers it.
struct FakeFetcher {
    struct Request {
        std::string address;
        std::function<void(FetchResult)> done;
    };

    ImageFetcher fetcher() {
        return [this](const std::string& address, std::function<void(FetchResult)> done) {
            requests.push_back({address, std::move(done)});
        };
    }
    // Answers request `index` with a picture or a failure.
    void answer(std::size_t index, FetchResult result) {
        requests.at(index).done(std::move(result));
    }
    void answerPicture(std::size_t index, int width, int height, std::uint32_t rgba) {
        answer(index, {FetchStatus::Ok, pngBytes(width, height, rgba), {}});
    }

    std::vector<Request> requests;
};

}  // namespace platform::controls::testing
