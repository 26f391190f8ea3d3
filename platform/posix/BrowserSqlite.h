#pragma once
// The SQLite wrappers of the URL cache (BrowserUrlCache.h): a prepared statement that finalizes
// itself, and a connection that opens an existing database without creating it or following a
// link at its last part, waits for a lock, lets the host's events through during long steps, and
// keeps our constant statements prepared and the tables' columns known.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/Host.h"

namespace platform::browsercache {

namespace fs = std::filesystem;

// A prepared statement, finalized with its owner; an invalid one steps to SQLITE_ERROR.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_statement); }
    bool Valid() const { return m_statement != nullptr; }
    int ParameterCount() const { return sqlite3_bind_parameter_count(m_statement); }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    void Bind(int index, const std::string& value) {
        sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    void Reset() {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(size))
                    : std::string();
    }
    bool IsNull(int column) const {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }

  private:
    sqlite3_stmt* m_statement = nullptr;
};

// A connection to an existing database, closed with its owner (its statements first).
class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        m_prepared.clear();  // every statement is finalized before the connection closes
        sqlite3_close_v2(m_db);
    }

    // Opens an existing database without creating anything and without following a symbolic
    // link at its last part; the callers check the parts above.
    int Open(const fs::path& path, bool writable) {
        const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                          SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
        const int result = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(m_db, 3000);
            sqlite3_extended_result_codes(m_db, 1);
            // The host's events go on while a long step runs (the check of a large history): the
            // main window stays painted. The hook must not use this connection, and does not.
            sqlite3_progress_handler(
                m_db, 100000,
                [](void*) {
                    DoEvents();
                    return 0;
                },
                nullptr);
        }
        return result;
    }
    sqlite3* Get() const { return m_db; }
    std::string Message() const { return m_db ? sqlite3_errmsg(m_db) : "out of memory"; }
    int Execute(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    // The columns of `table`; empty when there is no such table. Remembered for the life of
    // the connection, which changes no layout.
    const std::set<std::string>& Columns(const std::string& table) {
        const auto known = m_columns.find(table);
        if (known != m_columns.end()) {
            return known->second;
        }
        std::set<std::string> columns;
        Statement query(m_db, "SELECT name FROM pragma_table_info(?1)");
        query.Bind(1, table);
        while (query.Step() == SQLITE_ROW) {
            columns.insert(query.Text(0));
        }
        return m_columns.emplace(table, std::move(columns)).first->second;
    }
    bool HasColumns(const std::string& table, std::initializer_list<const char*> names) {
        const std::set<std::string>& columns = Columns(table);
        return std::all_of(names.begin(), names.end(),
                           [&](const char* name) { return columns.contains(name); });
    }

    // One of our constant statements, prepared once per connection and reset for reuse.
    Statement& Prepared(const char* sql) {
        std::unique_ptr<Statement>& statement = m_prepared[sql];
        if (!statement) {
            statement = std::make_unique<Statement>(m_db, sql);
        }
        statement->Reset();
        return *statement;
    }

  private:
    sqlite3* m_db = nullptr;
    std::map<std::string, std::set<std::string>> m_columns;
    std::map<const char*, std::unique_ptr<Statement>> m_prepared;
};

}  // namespace platform::browsercache
