/*
 * Turns SQLite statements into PostgreSQL ones in a single pass over tokens, without parsing the
 * grammar. The tokenizer renumbers parameters and marks which tokens are words; the rewriter
 * copies everything else unchanged and replaces words by looking at their neighbours. Some
 * rewrites reach beyond the current word: a conflict clause waits for the end of its statement,
 * and a collation is inserted into output already written.
 */
#include "server/storage/PostgresSql.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace devserver {
namespace {

// `word` is true for bare keywords and identifiers, the only tokens that are compared with
// keywords. Joining the texts gives back the input, apart from parameters.
struct Token {
    bool word = false;
    std::string text;
};

bool isWordStart(char c) {
    // The cast is needed because the character functions are undefined for negative values, which
    // bytes beyond ASCII can be.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Splits the text into words and everything else; quoted text and comments stay whole, and
// parameters are numbered the way SQLite numbers them (a bare `?` is one more than the largest).
std::vector<Token> tokenize(std::string_view sql) {
    std::vector<Token> tokens;
    int largestParameter = 0;
    std::size_t at = 0;
    while (at < sql.size()) {
        const char c = sql[at];
        const std::size_t start = at;
        if (c == '\'' || c == '"') {
            ++at;
            while (at < sql.size()) {
                if (sql[at] == c) {
                    // A doubled quote is an escaped one, so 'it''s' stays a single token.
                    if (at + 1 < sql.size() && sql[at + 1] == c) {
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                ++at;
            }
            tokens.push_back({false, std::string(sql.substr(start, at - start))});
        } else if (c == '-' && at + 1 < sql.size() && sql[at + 1] == '-') {
            // The line break is left for the next token, so the comment still ends in the output.
            // Without one, the comment runs to the end of the text.
            at = std::min(sql.find('\n', at), sql.size());
            tokens.push_back({false, std::string(sql.substr(start, at - start))});
        } else if (c == '?') {
            ++at;
            while (at < sql.size() && isDigit(sql[at])) {
                ++at;
            }
            // In `?3, ?` the bare parameter follows the largest number so far and becomes $4.
            const int number = at - start > 1
                                   ? std::stoi(std::string(sql.substr(start + 1, at - start - 1)))
                                   : largestParameter + 1;
            largestParameter = std::max(largestParameter, number);
            tokens.push_back({false, "$" + std::to_string(number)});
        } else if (isWordStart(c)) {
            while (at < sql.size() && isWordChar(sql[at])) {
                ++at;
            }
            tokens.push_back({true, std::string(sql.substr(start, at - start))});
        } else {
            // Digits come here one at a time; as they are copied unchanged, 10 is still 10 in the
            // output.
            tokens.push_back({false, std::string(1, c)});
            ++at;
        }
    }
    return tokens;
}

bool isBlank(const Token& token) {
    return !token.word && std::all_of(token.text.begin(), token.text.end(),
                                      [](unsigned char c) { return std::isspace(c) != 0; });
}

class Rewriter {
  public:
    Rewriter(std::vector<Token> tokens, bool schema)
        : tokens_(std::move(tokens)), schema_(schema) {}

    std::string run() {
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const Token& token = tokens_[i];
            if (!token.word) {
                if (token.text == ";") {
                    // The pending clause has to be written before the semicolon to belong to this
                    // statement.
                    endStatement();
                }
                out_ += token.text;
                continue;
            }
            i = word(i);
        }
        // Covers a last statement without a semicolon; after one that had it, nothing is pending
        // and nothing is added.
        endStatement();
        return out_;
    }

  private:
    // The index of the next word after `i`, or the end.
    std::size_t nextWord(std::size_t i) const {
        for (++i; i < tokens_.size(); ++i) {
            if (tokens_[i].word) {
                return i;
            }
            // Only white space may stand between the words of a phrase; punctuation, quoted text
            // or a comment breaks it. The end index can be passed in again and is returned again,
            // so calls may be nested.
            if (!isBlank(tokens_[i])) {
                return tokens_.size();
            }
        }
        return tokens_.size();
    }

    bool wordIs(std::size_t i, const char* text) const {
        return i < tokens_.size() && tokens_[i].word && upper(tokens_[i].text) == text;
    }

    // Whether the column definition that starts at `i` names its own collation.
    bool collatedLater(std::size_t i) const {
        int depth = 0;
        for (++i; i < tokens_.size(); ++i) {
            const std::string& text = tokens_[i].text;
            if (text == "(") {
                ++depth;
            } else if (text == ")") {
                // At depth 0 this parenthesis closes the column list, which ends the definition.
                // Deeper ones only close an expression, so the comma in `DEFAULT (f(1, 2)) COLLATE
                // NOCASE` does not end the search.
                if (depth-- == 0) {
                    return false;
                }
            } else if ((text == "," && depth == 0) || text == ";") {
                return false;
            } else if (tokens_[i].word && upper(text) == "COLLATE") {
                return true;
            }
        }
        return false;
    }

    void endStatement() {
        if (ignoreConflicts_) {
            out_ += " ON CONFLICT DO NOTHING";
            ignoreConflicts_ = false;
        }
        // Keeps the last word of one statement from influencing the first of the next.
        previousWord_.clear();
    }

    // Writes the word at `i` (and any that it takes with it); returns the last index used.
    std::size_t word(std::size_t i) {
        const std::string name = upper(tokens_[i].text);
        const std::size_t startsAt = out_.size();
        std::size_t last = i;
        if (name == "INSERT" && wordIs(nextWord(i), "OR") &&
            wordIs(nextWord(nextWord(i)), "IGNORE")) {
            out_ += tokens_[i].text;
            ignoreConflicts_ = true;
            // Skips OR and IGNORE: `INSERT OR IGNORE INTO t VALUES (?1)` comes out as `INSERT INTO
            // t VALUES ($1) ON CONFLICT DO NOTHING`.
            last = nextWord(nextWord(i));
        } else if (name == "RETURNING" && ignoreConflicts_) {
            // PostgreSQL wants the conflict clause before RETURNING, so it cannot wait for the end
            // of the statement.
            out_ += "ON CONFLICT DO NOTHING ";
            ignoreConflicts_ = false;
            out_ += tokens_[i].text;
        } else if (name == "INTEGER" && schema_ && wordIs(nextWord(i), "PRIMARY") &&
                   wordIs(nextWord(nextWord(i)), "KEY") &&
                   wordIs(nextWord(nextWord(nextWord(i))), "AUTOINCREMENT")) {
            // The phrase is tested before plain INTEGER, which would otherwise claim its first
            // word. BIGSERIAL also creates the sequence that numbers the rows.
            out_ += "BIGSERIAL PRIMARY KEY";
            last = nextWord(nextWord(nextWord(i)));
        } else if (name == "INTEGER") {
            out_ += "BIGINT";
        } else if (name == "BLOB") {
            out_ += "BYTEA";
        } else if (name == "REAL") {
            out_ += "DOUBLE PRECISION";
        } else if (name == "IFNULL") {
            out_ += "COALESCE";
        } else if (name == "LIKE") {
            // SQLite's LIKE ignores case; PostgreSQL's ILIKE does, though not under a
            // case-insensitive collation, so the left side compares as bytes.
            const std::size_t at = previousWord_ == "NOT" ? previousWordAt_ : out_.size();
            // COLLATE has to follow the operand directly, so with NOT it goes in front of that
            // word: `a NOT LIKE ?1` becomes `a COLLATE "C" NOT ILIKE $1`.
            out_.insert(at, "COLLATE \"C\" ");
            out_ += "ILIKE";
        } else if (name == "NOCASE") {
            out_ += kNoCaseCollation;
        } else if (schema_ && name == "AUTOINCREMENT") {
        } else if (schema_ && name == "WITHOUT" && wordIs(nextWord(i), "ROWID")) {
            last = nextWord(i);
        } else if (schema_ && name == "TEXT" && previousWord_ != "AS" &&
                   previousWord_ != "RETURNS" && !collatedLater(i)) {
            // Casts and function return types, after AS and RETURNS, take no collation. A column
            // that names its own is left alone too, since a second COLLATE would be an error.
            out_ += "TEXT COLLATE \"C\"";
        } else {
            out_ += tokens_[i].text;
        }
        previousWord_ = name;
        // The offset is where this word's output began, which is the place the LIKE branch inserts
        // at when the word was NOT.
        previousWordAt_ = startsAt;
        return last;
    }

    std::vector<Token> tokens_;
    bool schema_;
    std::string out_;
    std::string previousWord_;
    std::size_t previousWordAt_ = 0;
    bool ignoreConflicts_ = false;
};

}  // namespace

std::string postgresSql(std::string_view sqliteSql, bool schema) {
    return Rewriter(tokenize(sqliteSql), schema).run();
}

}  // namespace devserver
