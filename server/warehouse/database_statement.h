#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace harvo::server {

// One prepared statement of the warehouse, in one request's transaction.
// Values are bound by position ($1 is 1); a position left unbound is NULL.
// Step advances to the next row of the result, Run executes a statement that
// returns none. Errors throw whatever the engine throws. The text is always a
// constant of the program: every value goes through a binding.
class DatabaseStatement {
public:
    DatabaseStatement() = default;
    DatabaseStatement(const DatabaseStatement&) = delete;
    DatabaseStatement& operator=(const DatabaseStatement&) = delete;
    virtual ~DatabaseStatement() = default;

    DatabaseStatement& Bind(int index, std::int64_t value) {
        BindInt(index, value);
        return *this;
    }
    DatabaseStatement& Bind(int index, std::string_view value) {
        BindText(index, value);
        return *this;
    }
    DatabaseStatement& Bind(int index, const std::optional<std::int64_t>& value) {
        if (value) {
            BindInt(index, *value);
        } else {
            BindNull(index);
        }
        return *this;
    }

    // Advances to the next row; false when there is none.
    virtual bool Step() = 0;
    // Executes a statement that returns no rows.
    virtual void Run() = 0;
    // Executes an INSERT of one row into a table keyed by `id` and returns
    // the key the row was given.
    virtual std::int64_t Insert() = 0;

    // Columns of the current row, 0-based. A NULL reads as "" in Text.
    virtual std::int64_t Int(int column) const = 0;
    virtual std::string Text(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    std::optional<std::int64_t> OptionalInt(int column) const {
        if (IsNull(column)) {
            return std::nullopt;
        }
        return Int(column);
    }

protected:
    virtual void BindInt(int index, std::int64_t value) = 0;
    virtual void BindText(int index, std::string_view value) = 0;
    virtual void BindNull(int index) = 0;
};

} // namespace harvo::server
