#include "server/storage/PostgresConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/runtime/Log.h"
#include "server/storage/PostgresSql.h"

namespace devserver {

using platform::runtime::Log;
using platform::runtime::logLine;

namespace {

// Type ids of the server's catalogue that the statements bind or read.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kText = 25;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kVarchar = 1043;

// The column types whose binary form the statements read; a statement whose columns are all of
// these gets its results in binary (bytes as they are, numbers without text to parse), the others
// in text.
bool hasBinaryReader(Oid type) {
    switch (type) {
        case kBool:
        case kBytea:
        case kInt8:
        case kInt2:
        case kInt4:
        case kText:
        case kFloat4:
        case kFloat8:
        case kVarchar:
            return true;
        default:
            return false;
    }
}

// A big-endian number of N bytes, as the binary results hold them.
std::uint64_t bigEndian(const char* bytes, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

// An integer column in binary form.
std::int64_t binaryInteger(Oid type, const char* bytes, int length) {
    switch (type) {
        case kBool:
            return length > 0 && bytes[0] != 0 ? 1 : 0;
        case kInt2:
            return static_cast<std::int16_t>(bigEndian(bytes, 2));
        case kInt4:
            return static_cast<std::int32_t>(bigEndian(bytes, 4));
        case kInt8:
            return static_cast<std::int64_t>(bigEndian(bytes, 8));
        default:
            return 0;
    }
}

// A floating-point column in binary form.
double binaryReal(Oid type, const char* bytes) {
    if (type == kFloat4) {
        return static_cast<double>(
            std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(bytes, 4))));
    }
    return std::bit_cast<double>(bigEndian(bytes, 8));
}

bool isBinaryNumber(Oid type) {
    return type == kBool || type == kInt2 || type == kInt4 || type == kInt8 || type == kFloat4 ||
           type == kFloat8;
}

// The lock of a name: the 64-bit hash of the text names one advisory lock of the database (two
// names that share a hash only take turns where they need not).
constexpr const char* kLockKey = "SELECT pg_advisory_xact_lock(hashtextextended(?1, 0))";

// The state of the last failed statement of this thread, for its connection to look at.
thread_local std::string lastFailureState;

// A server that answers that it is read-only (a primary demoted to standby) or that it is shutting
// down: the connection is opened again before its next transaction, and the multi-host URL's
// target_session_attrs=read-write finds the primary there is now.
bool meansAnotherServer(const std::string& state) {
    return state == "25006" || state == "57P01" || state == "57P02" || state == "57P03";
}

// Deadlock detected and serialization failure: the server rolled the transaction back, and the
// same work run again may pass.
bool isConflict(const char* state) {
    return state != nullptr &&
           (std::string_view(state) == "40P01" || std::string_view(state) == "40001");
}

// The text of a result or connection failure, without its final line break.
std::string reason(const char* message) {
    std::string text = message != nullptr ? message : "unknown";
    // libpq ends its messages with a line break, which would split the log line or exception text.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// A result that frees itself.
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result check(PGresult* raw, pg_conn* conn, std::string_view what) {
    Result result(raw, &PQclear);
    if (!result) {
        throw StorageError(logLine(what, ": ", reason(PQerrorMessage(conn))));
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string message = logLine(what, ": ", reason(PQresultErrorMessage(result.get())));
        const char* state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        lastFailureState = state != nullptr ? state : "";
        if (isConflict(state)) {
            throw TransactionConflict(std::move(message));
        }
        throw StorageError(std::move(message));
    }
    return result;
}

// A bytea column in the text form of the results, decoded by libpq itself.
std::string decodeBytea(const char* text) {
    std::size_t length = 0;
    const std::unique_ptr<unsigned char, decltype(&PQfreemem)> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length), &PQfreemem);
    if (!bytes) {
        throw StorageError("a binary column could not be decoded");
    }
    // The explicit length keeps zero bytes inside the data; building from the pointer alone would
    // stop at the first one.
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

// A number in text: a whole number, or else the whole part of a decimal one.
std::int64_t parsedInteger(const std::string& text) {
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, number);
    if (parsed.ec == std::errc() && parsed.ptr == end) {
        return number;
    }
    return static_cast<std::int64_t>(std::strtod(text.c_str(), nullptr));
}

// Parameters keep their values until the statement runs; text goes as untyped text, so the
// server reads it as whatever the column or expression needs, as SQLite would.
struct Parameter {
    // Zero leaves the type for the server to infer.
    Oid type = 0;
    bool null = true;
    bool binary = false;
    std::string value;
    // One letter per kind of value, collected into the key of the prepared statement. Text and
    // null both have type 0 but different letters, so they are prepared separately.
    char signature = 'n';
};

class PostgresStatement : public StatementBackend {
  public:
    // `sql_` refers to the string inside the connection's translation map. That stays valid
    // because map entries do not move when others are added and none is erased.
    PostgresStatement(PostgresConnection& connection, std::string_view sql)
        : connection_(connection), sql_(connection.translated(sql)) {}

    void bindText(int index, std::string_view text) override {
        set(index, {0, false, false, std::string(text), 't'});
    }
    void bindInt64(int index, std::int64_t number) override {
        set(index, {kInt8, false, false, std::to_string(number), 'i'});
    }
    void bindDouble(int index, double number) override {
        std::string text;
        // These are spelled out as PostgreSQL reads them, since the printf forms vary between
        // platforms.
        if (std::isnan(number)) {
            text = "NaN";
        } else if (std::isinf(number)) {
            text = number > 0 ? "Infinity" : "-Infinity";
        } else {
            char buffer[32];
            // 17 significant digits bring back the same double: 0.1 goes out as
            // 0.10000000000000001. The longest such text has 24 characters, so the buffer is large
            // enough.
            std::snprintf(buffer, sizeof buffer, "%.17g", number);
            text = buffer;
        }
        set(index, {kFloat8, false, false, std::move(text), 'd'});
    }
    // Sent in binary format with its length, so the bytes need no escaping and may include zeros.
    void bindBlob(int index, std::string_view bytes) override {
        set(index, {kBytea, false, true, std::string(bytes), 'b'});
    }
    void bindNull(int index) override { set(index, {0, true, false, {}, 'n'}); }

    bool step() override {
        if (!result_) {
            execute();
        }
        // The row starts at -1, so the first step lands on row 0. With two rows the calls give
        // true, true, false; a plain INSERT has no rows and gives false at once, though it did
        // run.
        return ++row_ < PQntuples(result_.get());
    }

    std::string text(int column) const override {
        const PGresult* result = current(column);
        const char* value = PQgetvalue(result, row_, column);
        const int length = PQgetlength(result, row_, column);
        const Oid type = PQftype(result, column);
        if (PQfformat(result, column) == 1) {
            if (PQgetisnull(result, row_, column) != 0) {
                return {};
            }
            if (type == kFloat4 || type == kFloat8) {
                char buffer[32];
                std::snprintf(buffer, sizeof buffer, "%.17g", binaryReal(type, value));
                return buffer;
            }
            if (isBinaryNumber(type)) {
                return std::to_string(binaryInteger(type, value, length));
            }
            return std::string(value, static_cast<std::size_t>(length));
        }
        if (type == kBytea) {
            return decodeBytea(value);
        }
        return std::string(value, static_cast<std::size_t>(length));
    }

    std::int64_t int64(int column) const override {
        const PGresult* result = current(column);
        if (PQgetisnull(result, row_, column) != 0) {
            return 0;
        }
        const char* value = PQgetvalue(result, row_, column);
        const Oid type = PQftype(result, column);
        if (PQfformat(result, column) == 1) {
            if (type == kFloat4 || type == kFloat8) {
                return static_cast<std::int64_t>(binaryReal(type, value));
            }
            if (isBinaryNumber(type)) {
                return binaryInteger(type, value, PQgetlength(result, row_, column));
            }
            return parsedInteger(
                std::string(value, static_cast<std::size_t>(PQgetlength(result, row_, column))));
        }
        if (type == kBool) {
            return value[0] == 't' ? 1 : 0;
        }
        return parsedInteger(
            std::string(value, static_cast<std::size_t>(PQgetlength(result, row_, column))));
    }

    double real(int column) const override {
        const PGresult* result = current(column);
        if (PQgetisnull(result, row_, column) != 0) {
            return 0;
        }
        const char* value = PQgetvalue(result, row_, column);
        const Oid type = PQftype(result, column);
        if (PQfformat(result, column) == 1) {
            if (type == kFloat4 || type == kFloat8) {
                return binaryReal(type, value);
            }
            if (isBinaryNumber(type)) {
                return static_cast<double>(
                    binaryInteger(type, value, PQgetlength(result, row_, column)));
            }
            return std::strtod(
                std::string(value, static_cast<std::size_t>(PQgetlength(result, row_, column)))
                    .c_str(),
                nullptr);
        }
        return std::strtod(value, nullptr);
    }

    bool isNull(int column) const override {
        return PQgetisnull(current(column), row_, column) != 0;
    }

  private:
    void set(int index, Parameter parameter) {
        if (index < 1 || index > 32767) {
            throw StorageError("bind: no such parameter");
        }
        // Indexes count from 1 and may arrive in any order. Binding only 3 grows the list to three
        // entries and leaves 1 and 2 as nulls.
        if (static_cast<std::size_t>(index) > parameters_.size()) {
            parameters_.resize(static_cast<std::size_t>(index));
        }
        parameters_[static_cast<std::size_t>(index - 1)] = std::move(parameter);
    }

    void execute() {
        const int count = static_cast<int>(parameters_.size());
        std::vector<Oid> types;
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        std::string signature;
        for (const Parameter& parameter : parameters_) {
            types.push_back(parameter.type);
            values.push_back(parameter.null ? nullptr : parameter.value.c_str());
            lengths.push_back(static_cast<int>(parameter.value.size()));
            formats.push_back(parameter.binary ? 1 : 0);
            signature.push_back(parameter.signature);
        }
        connection_.reconnectIfLost();
        const auto& prepared = connection_.preparedName(sql_, signature, count, types.data());
        pg_result* answer =
            connection_.runPrepared(prepared.name, count, values.data(), lengths.data(),
                                    formats.data(), prepared.binaryResults);
        result_ = check(answer, connection_.handle(), "step");
        const char* touched = PQcmdTuples(result_.get());
        connection_.setChanges(touched != nullptr && *touched != '\0' ? std::atoi(touched) : 0);
    }

    const PGresult* current(int column) const {
        // Catches reads before the first step() and after the last row as well as wrong columns.
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_.get()) || column < 0 ||
            column >= PQnfields(result_.get())) {
            throw StorageError("no such row or column");
        }
        return result_.get();
    }

    PostgresConnection& connection_;
    const std::string& sql_;
    std::vector<Parameter> parameters_;
    Result result_{nullptr, &PQclear};
    int row_ = -1;
};

// Despite its name, this keeps server notices in the debug log; libpq would otherwise print them
// to stderr.
void ignoreNotice(void*, const char* message) {
    Log::debug(logLine("PostgresConnection - ", reason(message)));
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& url, const DatabaseTimeouts& timeouts)
    : url_(url),
      timeouts_(timeouts),
      statementTimeout_("SET statement_timeout = " + std::to_string(timeouts.statementMs)) {
    open();
    Log::debug("PostgresConnection - connected");
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

void PostgresConnection::open() {
    // The settings come before the URL, so that a URL that names its own wins. Keep-alives and
    // tcp_user_timeout let the kernel find a server whose machine is gone; a server that is
    // there but does not answer (a stopped process) is the answer deadline's.
    const std::string connectSeconds = std::to_string(timeouts_.connectSeconds);
    const std::string unacknowledgedMs = std::to_string(timeouts_.answerDeadlineMs());
    const char* const keywords[] = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* const values[] = {connectSeconds.c_str(),   "1",          "30",   "10", "3",
                                  unacknowledgedMs.c_str(), url_.c_str(), nullptr};
    conn_ = PQconnectdbParams(keywords, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string why = reason(PQerrorMessage(conn_));
        drop();
        // The URL may carry a password: the message names only the failure.
        throw StorageError(logLine("cannot connect to PostgreSQL: ", why));
    }
    PQsetNoticeProcessor(conn_, ignoreNotice, nullptr);
    // Requests go out without blocking, so that every wait on the server is one with a deadline.
    if (PQsetnonblocking(conn_, 1) != 0) {
        const std::string why = reason(PQerrorMessage(conn_));
        drop();
        throw StorageError(logLine("cannot connect to PostgreSQL: ", why));
    }
    checked(run("SET client_encoding = 'UTF8'"), "connect");
    checked(run(statementTimeout_), "connect");
}

void PostgresConnection::drop() {
    PQfinish(conn_);
    conn_ = nullptr;
    prepared_.clear();
}

PostgresConnection::Result PostgresConnection::checked(pg_result* raw, std::string_view what) {
    try {
        return check(raw, conn_, what);
    } catch (const StorageError&) {
        noteFailure();
        throw;
    }
}

void PostgresConnection::noteFailure() {
    if (meansAnotherServer(lastFailureState)) {
        stale_ = true;
    }
}

void PostgresConnection::reconnectIfLost() {
    if ((conn_ != nullptr && PQstatus(conn_) == CONNECTION_OK && !stale_) || inTransaction_) {
        return;
    }
    // With a multi-host URL this is where a standby that took over is found; while there is no
    // primary, each call fails here at once and the next one tries again.
    Log::warning("PostgresConnection - the connection was lost; connecting again");
    drop();
    stale_ = false;
    open();
}

void PostgresConnection::giveUp(std::string_view why) {
    // A cancel request would go to the postmaster, which may be as stuck as the backend: the
    // connection is closed instead, and the next call opens another.
    Log::warning(logLine("PostgresConnection - ", why, "; closing the connection"));
    drop();
    throw StorageError(logLine("PostgreSQL ", why));
}

void PostgresConnection::waitForSocket(short events, Deadline deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            giveUp(logLine("did not answer within ", timeouts_.answerDeadlineMs(), " ms"));
        }
        pollfd socket{PQsocket(conn_), events, 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(left.count()));
        if (ready > 0) {
            return;
        }
        if (ready < 0 && errno != EINTR) {
            giveUp("could not be waited for");
        }
    }
}

pg_result* PostgresConnection::answer(int sent) {
    if (sent == 0) {
        // Not sent: the connection's error message tells why.
        return nullptr;
    }
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts_.answerDeadlineMs());
    while (true) {
        const int flushed = PQflush(conn_);
        if (flushed == 0) {
            break;
        }
        if (flushed < 0) {
            giveUp(logLine("lost the connection: ", reason(PQerrorMessage(conn_))));
        }
        waitForSocket(POLLIN | POLLOUT, deadline);
        if (PQconsumeInput(conn_) == 0) {
            giveUp(logLine("lost the connection: ", reason(PQerrorMessage(conn_))));
        }
    }
    // A string of several statements answers each; the first that fails ends it, so the last
    // result is the one to look at, as with PQexec.
    Result last(nullptr, &PQclear);
    while (true) {
        while (PQisBusy(conn_) != 0) {
            waitForSocket(POLLIN, deadline);
            if (PQconsumeInput(conn_) == 0) {
                giveUp(logLine("lost the connection: ", reason(PQerrorMessage(conn_))));
            }
        }
        pg_result* next = PQgetResult(conn_);
        if (next == nullptr) {
            return last.release();
        }
        last.reset(next);
    }
}

pg_result* PostgresConnection::run(const std::string& sql) {
    return answer(PQsendQuery(conn_, sql.c_str()));
}

pg_result* PostgresConnection::runPrepared(const std::string& name, int count,
                                           const char* const* values, const int* lengths,
                                           const int* formats, bool binaryResults) {
    return answer(PQsendQueryPrepared(conn_, name.c_str(), count, values, lengths, formats,
                                      binaryResults ? 1 : 0));
}

const std::string& PostgresConnection::translated(std::string_view sql) {
    auto found = translations_.find(std::string(sql));
    if (found == translations_.end()) {
        found = translations_.emplace(std::string(sql), postgresSql(sql, false)).first;
    }
    return found->second;
}

const PostgresConnection::Prepared& PostgresConnection::preparedName(const std::string& sql,
                                                                     const std::string& signature,
                                                                     int parameterCount,
                                                                     const unsigned* types) {
    std::string key = signature + '\n' + sql;
    auto found = prepared_.find(key);
    if (found != prepared_.end()) {
        return found->second;
    }
    std::string name = "s" + std::to_string(prepared_.size() + 1);
    // Untyped parameters take the type that the statement gives them, as in SQLite; where it
    // gives none (`?1 IS NULL`), they are text. A failed prepare would end a transaction, so
    // inside one the first try runs under a savepoint.
    if (inTransaction_) {
        check(run("SAVEPOINT velloro_prepare"), conn_, "prepare");
    }
    Result first(answer(PQsendPrepare(conn_, name.c_str(), sql.c_str(), parameterCount, types)),
                 &PQclear);
    const bool prepared = first && PQresultStatus(first.get()) == PGRES_COMMAND_OK;
    const char* state = first ? PQresultErrorField(first.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (inTransaction_) {
        check(run(prepared ? "RELEASE SAVEPOINT velloro_prepare"
                           : "ROLLBACK TO SAVEPOINT velloro_prepare"),
              conn_, "prepare");
    }
    if (!prepared) {
        // Indeterminate (42P18) or ambiguous (42P08) parameter types.
        const bool untypedParameter = state != nullptr && (std::string_view(state) == "42P18" ||
                                                           std::string_view(state) == "42P08");
        if (!untypedParameter) {
            check(first.release(), conn_, "prepare");
        }
        std::vector<Oid> typed(types, types + parameterCount);
        for (Oid& type : typed) {
            type = type == 0 ? kText : type;
        }
        check(answer(PQsendPrepare(conn_, name.c_str(), sql.c_str(), parameterCount, typed.data())),
              conn_, "prepare");
    }
    // Results come in binary when every column has a binary reader here.
    const Result described =
        check(answer(PQsendDescribePrepared(conn_, name.c_str())), conn_, "describe");
    bool binary = true;
    for (int column = 0; column < PQnfields(described.get()); ++column) {
        binary = binary && hasBinaryReader(PQftype(described.get(), column));
    }
    return prepared_.emplace(std::move(key), Prepared{std::move(name), binary}).first->second;
}

// Nothing is sent to the server yet, so errors in the SQL appear at the first step().
std::unique_ptr<StatementBackend> PostgresConnection::prepare(std::string_view sql) {
    return std::make_unique<PostgresStatement>(*this, sql);
}

void PostgresConnection::execute(const std::string& sql) {
    reconnectIfLost();
    const Result result = checked(run(postgresSql(sql, true)), "execute");
    const char* touched = PQcmdTuples(result.get());
    changes_ = touched != nullptr && *touched != '\0' ? std::atoi(touched) : 0;
}

std::int64_t PostgresConnection::lastInsertRowId() {
    // lastval() is the number most recently drawn from a sequence in this session, so call this
    // straight after an insert into a table with a generated id. If the session has drawn none,
    // the server reports an error and step() throws.
    auto statement = prepare("SELECT lastval()");
    if (!statement->step()) {
        throw StorageError("no row was inserted");
    }
    return statement->int64(0);
}

int PostgresConnection::changes() {
    return changes_;
}

void PostgresConnection::begin() {
    reconnectIfLost();
    checked(run("BEGIN"), "begin");
    inTransaction_ = true;
}

void PostgresConnection::commit() {
    inTransaction_ = false;
    const Result result = checked(run("COMMIT"), "commit");
    // A transaction that failed part way answers COMMIT with a rollback.
    if (std::string_view(PQcmdStatus(result.get())) != "COMMIT") {
        throw StorageError("commit: the transaction was rolled back");
    }
}

void PostgresConnection::lockKey(std::string_view name) {
    auto statement = prepare(kLockKey);
    statement->bindText(1, name);
    while (statement->step()) {
    }
}

void PostgresConnection::rollback() {
    inTransaction_ = false;
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
        return;
    }
    check(run("ROLLBACK"), conn_, "rollback");
}

}  // namespace devserver
