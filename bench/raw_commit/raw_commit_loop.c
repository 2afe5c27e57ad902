/* The raw SQLite anchor of committed picks: a plain C loop of single-row
 * INSERTs, each its own commit, on a database in WAL mode with
 * synchronous=FULL, as harvo-server opens its file. Run as a process of its
 * own in the folder of the server's database, so that it shares the disk and
 * the file system but nothing else.
 *
 *   bench_raw_commit_loop DATABASE COMMITS
 *
 * prints "<commits> commits in <seconds> s" and nothing else. */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double Now(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static int Fail(sqlite3* db, const char* what) {
    fprintf(stderr, "bench_raw_commit_loop: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no memory");
    sqlite3_close(db);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 3 || atoi(argv[2]) <= 0) {
        fprintf(stderr, "usage: bench_raw_commit_loop DATABASE COMMITS\n");
        return 2;
    }
    const int commits = atoi(argv[2]);
    sqlite3* db = NULL;
    if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
        return Fail(db, "open");
    }
    if (sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v INTEGER)",
                     NULL, NULL, NULL) != SQLITE_OK) {
        return Fail(db, "set-up");
    }
    sqlite3_stmt* insert = NULL;
    if (sqlite3_prepare_v2(db, "INSERT INTO t (v) VALUES (?1)", -1, &insert, NULL) != SQLITE_OK) {
        return Fail(db, "prepare");
    }
    const double started = Now();
    for (int i = 0; i < commits; ++i) {
        /* Outside a transaction every step is one commit, synced to the WAL. */
        sqlite3_bind_int(insert, 1, i);
        if (sqlite3_step(insert) != SQLITE_DONE) {
            sqlite3_finalize(insert);
            return Fail(db, "insert");
        }
        sqlite3_reset(insert);
    }
    const double elapsed = Now() - started;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    printf("%d commits in %.6f s\n", commits, elapsed);
    return 0;
}
