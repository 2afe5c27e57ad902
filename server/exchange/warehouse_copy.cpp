/*
 * Copies the tables of kWarehouseTables between SQLite and PostgreSQL, in the order of that list.
 * In both directions the SQLite side supplies the column names, so PostgreSQL must use the same
 * ones. Values travel as text, with NULL kept apart from an empty string. Each direction reads
 * from one snapshot and writes in one transaction. The clock is carried over separately, as it is
 * a table row in SQLite and a sequence in PostgreSQL.
 */
#include "server/exchange/warehouse_copy.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "server/engines/postgres/postgres_store.h"
#include "server/engines/sqlite/sqlite_connection.h"
#include "server/engines/sqlite/sqlite_error.h"
#include "server/warehouse/warehouse_schema.h"

namespace harvo::server {

namespace {

// PostgreSQL takes at most 65535 parameters in a statement, so 500 rows leave room for 131
// columns.
constexpr std::size_t kBatchRows = 500;

// Numbers from 1: a count of 3 with the mark ? gives "?1, ?2, ?3".
std::string Placeholders(std::size_t count, char mark) {
    std::string text;
    for (std::size_t i = 1; i <= count; ++i) {
        text += (i == 1 ? "" : ", ") + std::string(1, mark) + std::to_string(i);
    }
    return text;
}

std::string ColumnList(const std::vector<std::string>& columns) {
    std::string text;
    for (const std::string& column : columns) {
        text += (text.empty() ? "" : ", ") + column;
    }
    return text;
}

// The column names of `table` in the SQLite file, in their order.
std::vector<std::string> SqliteColumns(SqliteConnection& db, const std::string& table) {
    std::vector<std::string> columns;
    // An unknown table gives no rows rather than an error, and the callers skip a table without
    // columns.
    auto query = db.Prepare("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    query.Bind(1, table);
    while (query.Step()) {
        columns.push_back(query.Text(0));
    }
    return columns;
}

} // namespace

void WarehouseCopy::ToPostgres(SqliteConnection& from, PostgresStore& to) {
    {
        // Holds one state of the file for all tables, so rows read later still fit those read
        // earlier.
        SqliteTransaction snapshot(from, TransactionKind::Read);
        auto lease = to.pool().Acquire();
        pqxx::work work(lease.connection());
        for (const std::string table : kWarehouseTables) {
            const std::vector<std::string> columns = SqliteColumns(from, table);
            if (columns.empty()) {
                continue;
            }
            const std::string select = "SELECT " + ColumnList(columns) + " FROM " + table;
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v2(from.handle(), select.c_str(), -1, &statement, nullptr) !=
                SQLITE_OK) {
                throw SqliteError(sqlite3_errcode(from.handle()), sqlite3_errmsg(from.handle()));
            }
            // Rows go in batches, one statement (its values as parameters) each.
            std::vector<std::optional<std::string>> values;
            std::size_t rows = 0;
            auto flush = [&] {
                if (rows == 0) {
                    return;
                }
                std::string insert =
                    "INSERT INTO " + table + " (" + ColumnList(columns) + ") VALUES ";
                for (std::size_t row = 0; row < rows; ++row) {
                    insert += row == 0 ? "(" : ", (";
                    for (std::size_t i = 0; i < columns.size(); ++i) {
                        // Numbering runs on across rows: with 3 columns the second row starts at
                        // $4.
                        insert +=
                            (i == 0 ? "$" : ", $") + std::to_string(row * columns.size() + i + 1);
                    }
                    insert += ")";
                }
                // These pointers lead into `values`, which must therefore stay untouched until the
                // statement has run. A null pointer is sent as NULL.
                std::vector<const char*> parameters;
                for (const auto& value : values) {
                    parameters.push_back(value ? value->c_str() : nullptr);
                }
                work.exec_params(insert, pqxx::prepare::make_dynamic_params(parameters));
                values.clear();
                rows = 0;
            };
            int step = SQLITE_OK;
            while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                for (std::size_t i = 0; i < columns.size(); ++i) {
                    const int column = static_cast<int>(i);
                    if (sqlite3_column_type(statement, column) == SQLITE_NULL) {
                        values.emplace_back();
                    } else {
                        // Numbers are converted to text here, and the byte count is asked for
                        // afterwards so that it measures that text. The copy is needed because
                        // SQLite's buffer lasts only until the next step.
                        const auto* text =
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                        values.emplace_back(std::string(
                            text,
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, column))));
                    }
                }
                if (++rows == kBatchRows) {
                    flush();
                }
            }
            // Sends what is left of the last batch: 1200 rows go as 500, 500 and 200. After
            // exactly 1000 there is nothing left and flush returns at once.
            flush();
            sqlite3_finalize(statement);
            if (step != SQLITE_DONE) {
                throw SqliteError(step, sqlite3_errmsg(from.handle()));
            }
        }
        auto clock = from.Prepare("SELECT seq FROM clock WHERE id = 1");
        // After setval the sequence continues with the next higher number. A clock still at 0 is
        // left alone, since 0 is below the usual minimum of a sequence.
        if (clock.Step() && clock.Int(0) > 0) {
            work.exec_params("SELECT setval('clock_seq', $1)", static_cast<long>(clock.Int(0)));
        }
        work.commit();
        snapshot.Commit();
    }
    // On a connection of its own: the pool may hold just one.
    to.AlignKeys();
}

void WarehouseCopy::ToSqlite(PostgresStore& from, SqliteConnection& to) {
    auto lease = from.pool().Acquire();
    // Repeatable read makes all the selects see one state; at the default level each statement
    // would see its own.
    pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> snapshot(lease.connection());
    SqliteTransaction work(to, TransactionKind::Write);
    for (const std::string table : kWarehouseTables) {
        const std::vector<std::string> columns = SqliteColumns(to, table);
        if (columns.empty()) {
            continue;
        }
        const std::string list = ColumnList(columns);
        // The whole table is held in memory while its rows are inserted.
        const pqxx::result rows =
            snapshot.exec_prepared(lease.Prepared("SELECT " + list + " FROM " + table));
        const std::string insertSql = "INSERT INTO " + table + " (" + list + ") VALUES (" +
                                      Placeholders(columns.size(), '?') + ")";
        for (const auto& row : rows) {
            auto insert = to.Prepare(insertSql);
            for (std::size_t i = 0; i < columns.size(); ++i) {
                const int index = static_cast<int>(i) + 1;
                const pqxx::field field = row[static_cast<int>(i)];
                if (field.is_null()) {
                    insert.BindNull(index);
                } else {
                    // Bound as text; SQLite turns it into a number where the column's type
                    // affinity asks for one.
                    insert.Bind(index, std::string_view(field.c_str(), field.size()));
                }
            }
            insert.Run();
        }
    }
    // An unused sequence already shows its first value as last_value, so is_called decides: not
    // yet called becomes 0, which ToPostgres in turn leaves alone.
    const pqxx::result clock =
        snapshot.exec_prepared(lease.Prepared("SELECT CASE WHEN is_called THEN last_value ELSE 0 "
                                              "END FROM clock_seq"));
    to.Prepare("UPDATE clock SET seq = ?1 WHERE id = 1")
        .Bind(1, std::int64_t{clock[0][0].as<long>()})
        .Run();
    work.Commit();
    snapshot.commit();
}

} // namespace harvo::server
