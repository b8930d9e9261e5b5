#pragma once

// What the PostgreSQL benchmarks share: the database they start (or are given), and the cores
// of the API servers and of the clients.
#include <filesystem>
#include <string>
#include <vector>

#include "ZorBackend.h"

namespace pgscale {

inline constexpr const char* kGame = zor::kGameId;
inline constexpr const char* kConnection = "bench";
inline constexpr const char* kSecret = "bench-connection-secret";

// The cores each API server is held to.
int serverCoresEach();

struct Setup {
    std::filesystem::path folder;
    std::string location;  // the schema's URL
    std::vector<int> serverCores;
    std::vector<int> clientCores;
    int servers = 0;  // how many API servers the cores allow
    bool ownCluster = false;
    std::string rangeBody;
    std::string problem;
    std::string note;
};

// Made once, on first use: the database seeded, this thread held to the client cores.
Setup& setup();

}  // namespace pgscale
