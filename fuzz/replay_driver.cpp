// Runs a fuzz target without libFuzzer: a fixed series of inputs, pseudo-random bytes and
// mutations of the inputs before them, so that a build with any compiler exercises the target.
// Files given on the command line are fed first, whole (a crash reproducer or a corpus).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> nextInput(std::mt19937& random, const std::vector<std::uint8_t>& last) {
    std::vector<std::uint8_t> input = last;
    switch (random() % 4) {
        case 0: {  // fresh random bytes, mostly short
            input.resize(random() % (random() % 8 == 0 ? 4096 : 64));
            for (auto& byte : input) {
                byte = static_cast<std::uint8_t>(random());
            }
            break;
        }
        case 1:  // flip a few bytes of the last input
            for (int i = 0; i < 3 && !input.empty(); ++i) {
                input[random() % input.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            }
            break;
        case 2:  // cut it short
            input.resize(input.empty() ? 0 : random() % input.size());
            break;
        default:  // grow it with small values, which decoders read as tags and lengths
            for (int i = 0, n = static_cast<int>(random() % 16); i < n; ++i) {
                input.push_back(static_cast<std::uint8_t>(random() % 16));
            }
    }
    return input;
}

}  // namespace

int main(int argc, char** argv) {
    long runs = 1000;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::cout << "usage: " << argv[0] << " [--runs N] [FILE...]\n"
                      << "Feeds FILEs, then N generated inputs, to the fuzz target.\n";
            return 0;
        }
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::strtol(argv[++i], nullptr, 10);
        } else {
            files.push_back(arg);
        }
    }
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::mt19937 random(20261222);
    std::vector<std::uint8_t> input;
    for (long run = 0; run < runs; ++run) {
        input = nextInput(random, input);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::cout << "fuzz replay: " << files.size() + runs << " inputs, no crash\n";
    return 0;
}
