/*
 * Keeps the properties of one stored object and sends only what differs from the baseline. set and
 * remove number their changes in touched_; save takes a snapshot and either runs it or queues it
 * behind the save in flight. runSave compares the snapshot with the baseline and hands the
 * difference to the save function. On success the snapshot becomes the baseline; on failure
 * baseline and touched_ stay as they are, so a later save covers the same changes. endSave then
 * starts the next waiting save.
 */
#include "bridge/DatabaseObject.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "bridge/Message.h"
#include "bridge/helpers/ChangeSet.h"
#include "bridge/helpers/FieldToBeRemoved.h"
#include "bridge/utils/Converter.h"

namespace velloro {
namespace {

constexpr std::string_view kIndentUnit = "    ";
constexpr const char* kFullOverwriteRefusal =
    "FullOverwrite is not yet supported by BigDB - Stay tuned at https://velloro.dev for updates!";

std::string dateText(const DateTime& date) {
    const std::int64_t ms = date.millisecondsSinceEpoch;
    // Rounds down before 1970 too, where plain division would round towards zero. For -1 ms, (-1 -
    // 999) / 1000 gives -1 and the milliseconds become 999, so the text reads
    // 1969-12-31T23:59:59.999Z.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(ms - seconds * 1000));
    return text;
}

std::string writtenForm(const Value& value, const std::string& indent);

std::string outdented(const std::string& indent) {
    return indent.substr(0, indent.size() - std::min(indent.size(), kIndentUnit.size()));
}

// The indent is that of the entries; the closing brace goes one unit to its left. Sorting pointers
// leaves the map's own order alone.
std::string writtenObject(const ValueMap& object, const std::string& indent) {
    std::vector<const ValueMap::Entry*> sorted;
    for (const auto& entry : object) {
        sorted.push_back(&entry);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    const std::string inner = indent + std::string(kIndentUnit);
    std::string text = "{\n";
    for (const auto* entry : sorted) {
        text += indent + entry->first + ":" + writtenForm(entry->second, inner) + "\n";
    }
    return text + outdented(indent) + "}";
}

std::string writtenArray(const ValueArray& elements, const std::string& indent) {
    const std::string inner = indent + std::string(kIndentUnit);
    std::string text = "[\n";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Elements keep their index: with element 1 of three absent, the lines start with 0 and 2.
        if (!elements[i].isAbsent()) {
            text += indent + std::to_string(i) + ":" + writtenForm(elements[i], inner) + "\n";
        }
    }
    return text + outdented(indent) + "]";
}

std::string writtenForm(const Value& value, const std::string& indent) {
    switch (value.kind()) {
        case Value::Kind::Absent:
            return "undefined";
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Boolean:
            return *value.boolean() ? "true" : "false";
        case Value::Kind::Number:
            return numberText(*value.number());
        case Value::Kind::Text:
            return "\"" + *value.text() + "\"";
        case Value::Kind::Date:
            return dateText(*value.date());
        case Value::Kind::ByteArray:
            return textFromUtf8(*value.bytes());
        case Value::Kind::Array:
            return writtenArray(*value.array(), indent);
        case Value::Kind::Object:
            return writtenObject(*value.object(), indent);
        case Value::Kind::RemovalMarker:
            return std::string(FieldToBeRemoved::toString());
        case Value::Kind::Other:
            if (const auto object = value.other<DatabaseObject>()) {
                return writtenObject(object->properties(), indent);
            }
            return "[object Object]";
    }
    return "";
}

}  // namespace

std::shared_ptr<DatabaseObject> DatabaseObject::create(std::string table, std::string key,
                                                       std::string version, std::uint32_t creator,
                                                       bool createIfMissing,
                                                       SaveFunction saveFunction) {
    return std::make_shared<DatabaseObject>(Passkey{}, std::move(table), std::move(key),
                                            std::move(version), creator, createIfMissing,
                                            std::move(saveFunction));
}

DatabaseObject::DatabaseObject(Passkey, std::string table, std::string key, std::string version,
                               std::uint32_t creator, bool createIfMissing,
                               SaveFunction saveFunction)
    : table_(std::move(table)),
      key_(std::move(key)),
      version_(std::move(version)),
      creator_(creator),
      createIfMissing_(createIfMissing),
      saveFunction_(std::move(saveFunction)) {}

void DatabaseObject::save(bool useOptimisticLock, bool fullOverwrite, Callback callback,
                          ErrorCallback errorHandler) {
    if (fullOverwrite) {
        throw std::runtime_error(kFullOverwriteRefusal);
    }
    // Taken before the check for a save in flight, so a waiting save sends the values from when it
    // was asked for, not from when its turn comes.
    Snapshot snapshot = takeSnapshot();
    if (saveInProgress_) {
        // Only the last waiting save can take this one in, which keeps saves with different
        // options in order. The newer snapshot can replace the older one because touched_ still
        // holds the changes that are not yet in the baseline.
        if (!queue_.empty() && queue_.back().useOptimisticLock == useOptimisticLock &&
            queue_.back().fullOverwrite == fullOverwrite) {
            SaveQueueItem& last = queue_.back();
            last.data = std::move(snapshot);
            last.callbacks.push_back(std::move(callback));
            last.errorHandlers.push_back(std::move(errorHandler));
        } else {
            queue_.push_back(SaveQueueItem{std::move(snapshot),
                                           useOptimisticLock,
                                           fullOverwrite,
                                           {std::move(callback)},
                                           {std::move(errorHandler)}});
        }
        return;
    }
    runSave(std::move(snapshot), useOptimisticLock, std::move(callback), std::move(errorHandler));
}

void DatabaseObject::set(std::string name, Value value) {
    touch(name);
    properties_.set(std::move(name), std::move(value));
}

bool DatabaseObject::remove(std::string_view name) {
    touch(std::string(name));
    return properties_.remove(name);
}

void DatabaseObject::touch(const std::string& name) {
    // Numbers start at 1, which leaves 0 free for covered properties that had no change.
    touched_[name] = ++changes_;
}

// untracked_ stays set, since a caller may still hold the reference that properties() handed out.
void DatabaseObject::commit() {
    baseline_ = snapshotOf(properties_);
    touched_.clear();
    dated_.clear();
    for (const auto& [name, value] : baseline_) {
        if (holdsDate(value)) {
            dated_.insert(name);
        }
    }
}

DatabaseObject::Snapshot DatabaseObject::takeSnapshot() const {
    Snapshot snapshot;
    snapshot.covered.assign(touched_.begin(), touched_.end());
    // After in-place changes touched_ may be incomplete, so all properties are taken. covered is
    // filled in all the same, so that success clears those entries.
    if (untracked_) {
        snapshot.values = snapshotOf(properties_);
        snapshot.whole = true;
        return snapshot;
    }
    // The number 0 matches no entry of touched_, so a change made to such a property while the
    // save is in flight outlives the save's success.
    for (const std::string& name : dated_) {
        if (touched_.count(name) == 0) {
            snapshot.covered.emplace_back(name, 0);
        }
    }
    // In the properties' own order, so that the change set lists them as a whole comparison
    // would.
    std::vector<std::pair<std::size_t, const std::string*>> present;
    // The pointers lead into snapshot.covered, which must not grow or be reordered until the
    // values have been read.
    for (const auto& [name, change] : snapshot.covered) {
        if (const auto position = properties_.position(name)) {
            present.emplace_back(*position, &name);
        }
    }
    std::sort(present.begin(), present.end());
    for (const auto& [position, name] : present) {
        // A name that was removed, or whose snapshot is empty, stays in covered without a value,
        // which tells takeAsBaseline that it is gone.
        if (auto value = snapshotValueOf(properties_.get(*name))) {
            snapshot.values.set(*name, std::move(*value));
        }
    }
    return snapshot;
}

// Cuts the baseline down to the covered names. Otherwise a partial snapshot would make the rest
// look removed: with a and b stored and only a covered, b would seem to be deleted.
ValueMap DatabaseObject::baselineOf(const Snapshot& snapshot) const {
    if (snapshot.whole) {
        return baseline_;
    }
    std::vector<std::pair<std::size_t, const std::string*>> held;
    for (const auto& [name, change] : snapshot.covered) {
        if (const auto position = baseline_.position(name)) {
            held.emplace_back(*position, &name);
        }
    }
    std::sort(held.begin(), held.end());
    ValueMap before;
    for (const auto& [position, name] : held) {
        before.set(*name, baseline_.get(*name));
    }
    return before;
}

void DatabaseObject::takeAsBaseline(Snapshot sent) {
    for (const auto& [name, change] : sent.covered) {
        const auto found = touched_.find(name);
        // Only the change that was sent is cleared. If x was sent as change 3 and set again as
        // change 4 meanwhile, the numbers differ and x stays in touched_ for the next save.
        if (found != touched_.end() && found->second == change) {
            touched_.erase(found);
        }
    }
    if (sent.whole) {
        baseline_ = std::move(sent.values);
        dated_.clear();
        for (const auto& [name, value] : baseline_) {
            if (holdsDate(value)) {
                dated_.insert(name);
            }
        }
        return;
    }
    for (const auto& [name, change] : sent.covered) {
        if (Value* value = sent.values.find(name)) {
            if (holdsDate(*value)) {
                dated_.insert(name);
            } else {
                dated_.erase(name);
            }
            baseline_.set(name, std::move(*value));
        } else {
            dated_.erase(name);
            baseline_.remove(name);
        }
    }
}

void DatabaseObject::runSave(Snapshot snapshot, bool useOptimisticLock, Callback callback,
                             ErrorCallback errorHandler) {
    // Set even when there is nothing to send, so that a save asked for from the callback queues up
    // instead of starting inside this one.
    saveInProgress_ = true;
    // Uses the baseline of this moment, so a queued save leaves out what the save before it has
    // stored. This must come before the snapshot is moved into sent.
    const ValueMap changes = snapshot.whole ? changeSet(baseline_, snapshot.values)
                                            : changeSet(baselineOf(snapshot), snapshot.values);
    if (changes.empty() || !saveFunction_) {
        thenEndSave([&] {
            if (callback) {
                callback();
            }
        });
        return;
    }
    // Exactly one of done and failed counts, once; a late or second call is ignored.
    auto settled = std::make_shared<bool>(false);
    auto sent = std::make_shared<Snapshot>(std::move(snapshot));
    SaveDone done = [self = shared_from_this(), settled, sent, callback,
                     errorHandler](std::optional<std::string> version) {
        if (std::exchange(*settled, true)) {
            return;
        }
        self->saved(std::move(version), std::move(*sent), callback, errorHandler);
    };
    SaveFailed failed = [self = shared_from_this(), settled,
                         errorHandler](const VelloroError& error) {
        if (std::exchange(*settled, true)) {
            return;
        }
        // Ended first, because delivering the error may throw; a waiting save may therefore have
        // started before the error arrives.
        self->endSave();
        deliverError(error, errorHandler);
    };
    try {
        saveFunction_(table_, key_, version_, changes, useOptimisticLock, createIfMissing_,
                      std::move(done), std::move(failed));
    } catch (...) {
        // If the save function reported an outcome before it threw, the save has already been
        // ended, and ending it again could start a waiting save beside a running one.
        if (!std::exchange(*settled, true)) {
            endSave();
        }
        throw;
    }
}

void DatabaseObject::saved(std::optional<std::string> version, Snapshot sent,
                           const Callback& callback, const ErrorCallback& errorHandler) {
    if (version) {
        // Version and baseline change before the callback runs, so the callback sees the new
        // version and the next waiting save starts from both.
        version_ = std::move(*version);
        takeAsBaseline(std::move(sent));
        thenEndSave([&] {
            if (callback) {
                callback();
            }
        });
        return;
    }
    if (errorHandler) {
        // The save still counts as in progress while the handler runs, so a save asked for there
        // waits its turn.
        thenEndSave([&] { errorHandler(VelloroError::StaleVersion()); });
        return;
    }
    // Ended before the raise, since nothing after it would run and the object would stay in
    // progress for good.
    endSave();
    VelloroError::StaleVersion().raise();
}

void DatabaseObject::thenEndSave(const std::function<void()>& step) {
    try {
        step();
    } catch (...) {
        endSave();
        throw;
    }
    endSave();
}

void DatabaseObject::endSave() {
    saveInProgress_ = false;
    if (queue_.empty()) {
        return;
    }
    // Taken out of the queue before it runs, because a save without changes ends at once and comes
    // back into this method.
    SaveQueueItem item = std::move(queue_.front());
    queue_.pop_front();
    Callback combinedCallback = [callbacks = std::move(item.callbacks)] {
        for (const Callback& callback : callbacks) {
            if (callback) {
                callback();
            }
        }
    };
    // runSave sees this combined handler even where no caller gave one, so a missing handler has
    // to raise the error here.
    ErrorCallback combinedErrorHandler =
        [handlers = std::move(item.errorHandlers)](const VelloroError& error) {
            for (const ErrorCallback& handler : handlers) {
                if (!handler) {
                    error.raise();
                }
                handler(error);
            }
        };
    runSave(std::move(item.data), item.useOptimisticLock, std::move(combinedCallback),
            std::move(combinedErrorHandler));
}

std::string DatabaseObject::toString() const {
    return "[velloro.DatabaseObject]\n" + table_ + "[\"" + key_ +
           "\"] = " + writtenObject(properties_, std::string(kIndentUnit)) +
           " (Version:" + version_ + ")";
}

std::shared_ptr<DatabaseObject> toDatabaseObject(const std::string& table,
                                                 const messages::BigDBObject* message,
                                                 bool createIfMissing,
                                                 DatabaseObject::SaveFunction saveFunction) {
    if (!message) {
        return nullptr;
    }
    const bool saves = static_cast<bool>(saveFunction);
    auto object =
        DatabaseObject::create(table, message->key(), message->version(), message->creator(),
                               createIfMissing, std::move(saveFunction));
    for (const auto& property : message->properties()) {
        if (property.has_value()) {
            object->set(property.name(), Converter::deserializeValueObject(property.value()));
        }
    }
    // set has marked the loaded properties as touched; without this step the first save would send
    // them back as changes.
    if (saves) {
        object->commit();
    }
    return object;
}

}  // namespace velloro
