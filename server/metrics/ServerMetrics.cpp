/*
 * Keeps running totals of calls, sign-in trouble, database errors, vault changes and open HTTP
 * connections, and renders them as one Prometheus text page. The maps keyed by label text change
 * under one mutex, while the plain totals are atomics that are raised without it. exposition()
 * takes that mutex, walks the maps and writes each metric as a header followed by its samples. The
 * number of open HTTP connections moves with Held objects, which raise it when made from the gauge
 * and lower it when destroyed.
 */
#include "server/metrics/ServerMetrics.h"

#include <charconv>
#include <cstdio>

#include "bridge/generated/VelloroError.h"

namespace devserver {

namespace {

// A label value as the format writes it: backslash, double quote and newline escaped.
std::string labelValue(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        // The backslash must be escaped along with the quote, or a value ending in one would
        // swallow its closing quote.
        if (c == '\\' || c == '"') {
            escaped += '\\';
            escaped += c;
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The shortest text that reads back as the same double ("0.0005", not "0.00050000000000000001").
std::string number(double value) {
    char text[32];
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough and
    // the error code needs no check. No terminating zero is written, hence the string built from
    // two pointers.
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

// A bucket's bound as people write it ("0.0005").
std::string bound(double value) {
    char text[32];
    // %g keeps plain notation down to an exponent of -4, so 0.0005 stays "0.0005" where to_chars
    // would pick the shorter "5e-04".
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Starts a metric: call it once per name, before that name's samples. The help text goes out
// unescaped, so it must hold no newline or backslash.
void family(std::string& out, std::string_view name, std::string_view type, std::string_view help) {
    out.append("# HELP ").append(name).append(" ").append(help).append("\n");
    out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

// The labels arrive already joined and escaped by the caller. With none, the braces are left out:
// "velloro_rooms 3".
void sample(std::string& out, std::string_view name, std::string_view labels,
            const std::string& value) {
    out.append(name);
    if (!labels.empty()) {
        out.append("{").append(labels).append("}");
    }
    out.append(" ").append(value).append("\n");
}

}  // namespace

// A null gauge is allowed and counts nothing, like a default-made Held.
ServerMetrics::Held::Held(std::shared_ptr<std::atomic<std::int64_t>> gauge)
    : gauge_(std::move(gauge)) {
    if (gauge_) {
        ++*gauge_;
    }
}

// A moved-from Held has a null gauge, so a count that changed hands is lowered once, by its last
// holder.
ServerMetrics::Held::~Held() {
    if (gauge_) {
        --*gauge_;
    }
}

ServerMetrics::Held& ServerMetrics::Held::operator=(Held&& other) noexcept {
    // Without this check, a self-move would lower the count here and again in the destructor.
    if (this != &other) {
        if (gauge_) {
            --*gauge_;
        }
        gauge_ = std::move(other.gauge_);
    }
    return *this;
}

// The gauge is shared with each Held, so one that outlasts this object still has a counter to
// lower.
ServerMetrics::ServerMetrics() : httpConnections_(std::make_shared<std::atomic<std::int64_t>>(0)) {}

void ServerMetrics::countCall(std::string_view method, std::string_view outcome, double seconds) {
    // One lock covers both maps, so a reader sees a call in its total and in its histogram, or in
    // neither.
    std::lock_guard lock(mutex_);
    ++calls_[{std::string(method), std::string(outcome)}];
    Latency& latency = latency_[std::string(method)];
    // Buckets are cumulative, as Prometheus expects: a call raises each bucket whose bound it does
    // not exceed. One of 0.003 s skips the first three and raises those from 0.005 to 10; one of
    // 12 s raises none and shows only in the count.
    for (std::size_t i = 0; i < kLatencyBounds.size(); ++i) {
        if (seconds <= kLatencyBounds[i]) {
            ++latency.buckets[i];
        }
    }
    ++latency.count;
    latency.sum += seconds;
}

ServerMetrics::Held ServerMetrics::openHttpConnection() {
    return Held(httpConnections_);
}

void ServerMetrics::countSignInFailure() {
    ++signInFailures_;
}

void ServerMetrics::countThrottledSignIn() {
    ++throttledSignIns_;
}

void ServerMetrics::countDatabaseError() {
    ++databaseErrors_;
}

void ServerMetrics::countVaultChange(std::string_view kind) {
    std::lock_guard lock(mutex_);
    ++vaultChanges_[std::string(kind)];
}

std::string ServerMetrics::exposition(const Live& live) const {
    std::string out;
    // Held while the whole text is built, so countCall() and countVaultChange() wait for it. The
    // atomic totals are not frozen by it and may move between two lines of the output.
    std::lock_guard lock(mutex_);

    family(out, "velloro_api_calls_total", "counter",
           "API calls answered, by method and outcome (ok, or the error's name).");
    for (const auto& [key, count] : calls_) {
        sample(
            out, "velloro_api_calls_total",
            "method=\"" + labelValue(key.first) + "\",outcome=\"" + labelValue(key.second) + "\"",
            std::to_string(count));
    }

    family(out, "velloro_api_call_duration_seconds", "histogram",
           "Time from reading an API call to its answer, by method.");
    for (const auto& [method, latency] : latency_) {
        const std::string methodLabel = "method=\"" + labelValue(method) + "\"";
        for (std::size_t i = 0; i < kLatencyBounds.size(); ++i) {
            sample(out, "velloro_api_call_duration_seconds_bucket",
                   methodLabel + ",le=\"" + bound(kLatencyBounds[i]) + "\"",
                   std::to_string(latency.buckets[i]));
        }
        // The +Inf bucket holds every call, so it is the count itself, including calls slower than
        // the last bound.
        sample(out, "velloro_api_call_duration_seconds_bucket", methodLabel + ",le=\"+Inf\"",
               std::to_string(latency.count));
        sample(out, "velloro_api_call_duration_seconds_sum", methodLabel, number(latency.sum));
        sample(out, "velloro_api_call_duration_seconds_count", methodLabel,
               std::to_string(latency.count));
    }

    family(out, "velloro_http_connections", "gauge", "Open connections of the HTTP port.");
    // This gauge is kept here through Held; the three after it are passed in by the caller as they
    // stand at this reading.
    sample(out, "velloro_http_connections", "", std::to_string(httpConnections_->load()));
    family(out, "velloro_room_connections", "gauge", "Open connections of the room port.");
    sample(out, "velloro_room_connections", "", std::to_string(live.roomConnections));
    family(out, "velloro_rooms", "gauge", "Live rooms.");
    sample(out, "velloro_rooms", "", std::to_string(live.rooms));
    family(out, "velloro_room_players", "gauge", "Players joined to live rooms.");
    sample(out, "velloro_room_players", "", std::to_string(live.roomPlayers));

    family(out, "velloro_sign_in_failures_total", "counter",
           "Password sign-ins refused for a wrong password or an unknown user.");
    sample(out, "velloro_sign_in_failures_total", "", std::to_string(signInFailures_.load()));
    family(out, "velloro_sign_ins_throttled_total", "counter",
           "Password sign-ins refused to wait after earlier failures.");
    sample(out, "velloro_sign_ins_throttled_total", "", std::to_string(throttledSignIns_.load()));
    family(out, "velloro_database_errors_total", "counter",
           "Database statements and connections that failed.");
    sample(out, "velloro_database_errors_total", "", std::to_string(databaseErrors_.load()));

    family(out, "velloro_vault_changes_total", "counter",
           "Changes applied to players' vaults, by kind.");
    for (const auto& [kind, count] : vaultChanges_) {
        sample(out, "velloro_vault_changes_total", "kind=\"" + labelValue(kind) + "\"",
               std::to_string(count));
    }
    return out;
}

std::string errorOutcome(int code) {
    if (velloro::VelloroError::typeForCode(code) != nullptr) {
        // The error is made with an empty message just to ask its name, which is copied into the
        // string before the temporary goes.
        return std::string(velloro::VelloroError(std::string(), code).typeName());
    }
    return std::to_string(code);
}

}  // namespace devserver
