#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace platform::runtime {

// A stored object with the alias of its type, so that a reader can tell what it holds.
struct TypedObject {
    std::string typeAlias;
    nlohmann::json value;  // keeps integers and reals apart, so types read back as written

    bool operator==(const TypedObject&) const = default;
};

// A named, persistent key-value store of typed objects: one SQLite database in WAL mode with full
// synchronisation, so that every put is atomic and durable on return. A kill during a put leaves
// the previous value. A file that cannot be read is moved aside (never deleted) with a log line,
// and the store starts empty.
class KeyValueStore {
  public:
    // Opens or creates `<folder>/<name>.db`, creating the folder. Null with a log line only when
    // the folder cannot be written at all.
    static std::unique_ptr<KeyValueStore> open(const std::filesystem::path& folder,
                                               const std::string& name);
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    std::optional<TypedObject> get(const std::string& key) const;
    // False with a log line when the write failed (disk full, read-only): the old value stays.
    bool put(const std::string& key, const TypedObject& object);
    bool remove(const std::string& key);
    // Moves the write-ahead log into the main file; puts are already durable without it.
    void flush();

    const std::filesystem::path& path() const { return path_; }
    // Where a file that could not be read was moved, if that happened at open.
    const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }

  private:
    KeyValueStore(sqlite3* db, std::filesystem::path path);

    struct Closer {
        void operator()(sqlite3* db) const;
    };
    std::unique_ptr<sqlite3, Closer> db_;
    std::filesystem::path path_;
    std::optional<std::filesystem::path> movedAside_;
};

}  // namespace platform::runtime
