/*
 * Runs a private PostgreSQL server for tests, from initdb to the removal of its folder. The
 * constructor makes the folder and passwords, runs initdb, picks a port and calls Start, and last
 * creates the role harvo. Start spawns the server and waits on m_changed until the ReadLog thread
 * has seen the ready line or the end of the log. m_mutex guards m_ready, m_ended and m_lastLines,
 * which the two threads share; the reader leaves m_pid and m_port alone. Stop ends the process
 * before it joins the reader, because the reader runs until the pipe closes.
 */
#include "postgres_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <pqxx/pqxx>
#include <stdexcept>
#include <string_view>
#include <vector>

extern char** environ;

namespace harvo::server::testing {

namespace {

constexpr const char* kReadyLine = "database system is ready to accept connections";
constexpr std::size_t kKeptLog = 4000;

// Turns 16 random bytes into 32 hex digits, with one more char in the buffer for the closing NUL.
// Hex digits need no escaping, so the secret can stand as it is in a URL or a key=value connection
// string. sodium_init returns 1 when it has already run, so only a negative result is a failure.
std::string RandomSecret() {
    if (sodium_init() < 0) {
        throw std::runtime_error("libsodium cannot start");
    }
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    char hex[2 * sizeof bytes + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

// A port of 127.0.0.1 nothing listens on right now.
std::uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    // The port stays 0 in the zeroed address, which lets the kernel choose one; getsockname then
    // reads the choice back in network byte order.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    close(fd);
    return ntohs(address.sin_port);
}

bool IsRoot() {
    return geteuid() == 0;
}

// The unprivileged account the cluster runs as when this process is root.
passwd Nobody() {
    const passwd* entry = getpwnam("nobody");
    if (entry == nullptr) {
        throw std::runtime_error("no user nobody to run PostgreSQL as");
    }
    // The copy's string members still point into storage that getpwnam may reuse, so callers
    // should keep to the numeric ids, as those here do.
    return *entry;
}

// Without root the child runs under this process's own account, so nothing has to change hands.
void GiveToNobody(const std::filesystem::path& path) {
    if (!IsRoot()) {
        return;
    }
    const passwd nobody = Nobody();
    if (chown(path.c_str(), nobody.pw_uid, nobody.pw_gid) != 0) {
        throw std::runtime_error("cannot hand " + path.string() + " to nobody");
    }
}

// The command line that runs `program` with `arguments`, as nobody when root;
// the child gets SIGQUIT (immediate shutdown) should the starting thread end.
std::vector<std::string> CommandLine(const std::filesystem::path& program,
                                     const std::vector<std::string>& arguments) {
    // setpriv replaces itself with the program, so the pid that Spawn returns is the program's own
    // and Stop's signal reaches it directly.
    std::vector<std::string> line{"/usr/bin/setpriv", "--pdeathsig", "SIGQUIT"};
    if (IsRoot()) {
        const passwd nobody = Nobody();
        line.insert(line.end(), {"--reuid=" + std::to_string(nobody.pw_uid),
                                 "--regid=" + std::to_string(nobody.pw_gid), "--clear-groups"});
    }
    line.push_back("--");
    line.push_back(program.string());
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

// Starts the command with its standard error (and output) on the returned
// pipe's read end; standard input is /dev/null.
pid_t Spawn(const std::vector<std::string>& line, int& readEnd) {
    int out[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child. The copies made by
    // dup2 lose that flag, so the child holds the write end only as its standard output and error.
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // argv and envp hold pointers into line and environment, so neither may change before
    // posix_spawn has run. Both arrays must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& part : line) {
        argv.push_back(const_cast<char*>(part.c_str()));
    }
    argv.push_back(nullptr);
    // Messages in English whatever the caller's locale: the log is read.
    std::vector<std::string> environment{"LC_ALL=C", "LANG=C", "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end, or reading would never reach the end of the
    // pipe after the child exits.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + line.front());
    }
    readEnd = out[0];
    return pid;
}

// Reads until the write end is closed everywhere, starting over when a signal interrupts; any
// other error ends the text as well. Takes ownership of fd and closes it.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return text;
}

int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Names of 1 to 59 characters pass, which stays below PostgreSQL's usual 63-byte limit, so a name
// is not cut short. The allowed characters also need no escaping in the URL that CreateDatabase
// returns.
bool ValidName(const std::string& name) {
    return !name.empty() && name.size() < 60 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

} // namespace

PostgresInstance::PostgresInstance() : PostgresInstance(Options{}) {}

PostgresInstance::PostgresInstance(Options options) : m_options(std::move(options)) {
    m_programs = ProgramFolder();
    if (m_programs.empty()) {
        throw std::runtime_error(
            "PostgreSQL is not installed: no /usr/lib/postgresql/<version>/bin/initdb");
    }
    char pattern[] = "/tmp/harvo-postgres-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make a folder for PostgreSQL");
    }
    m_folder = pattern;
    try {
        // Must come before RunInitdb, which creates the data folder in here under the account that
        // the child runs as.
        GiveToNobody(m_folder);
        m_superPassword = RandomSecret();
        m_password = RandomSecret();
        RunInitdb();
        // Another program may take the port between its pick and the start:
        // then another port is tried.
        for (int attempt = 1;; ++attempt) {
            m_port = FreePort();
            try {
                Start();
                break;
            } catch (const std::runtime_error& error) {
                constexpr int kPortAttempts = 20;
                // Only a bind failure, recognised by the server's log text in the exception, leads
                // to another port; the 20th such failure is passed on. Start has already called
                // Stop by then, so m_pid is -1 and the next Start does not return early.
                if (attempt == kPortAttempts ||
                    std::string_view(error.what()).find("could not bind") ==
                        std::string_view::npos) {
                    throw;
                }
            }
        }
        pqxx::connection admin(AdminConnection());
        pqxx::nontransaction work(admin);
        work.exec0("CREATE ROLE harvo LOGIN PASSWORD " + work.quote(m_password));
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the process, the
        // reader thread and the folder are cleared up here. A thread left joinable would terminate
        // the program.
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        throw;
    }
}

PostgresInstance::~PostgresInstance() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::filesystem::path PostgresInstance::ProgramFolder() {
    std::error_code error;
    std::vector<std::filesystem::path> found;
    // With the error code, a missing folder gives an empty loop instead of an exception, and the
    // result is then an empty path.
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
        if (std::filesystem::exists(entry.path() / "bin" / "initdb")) {
            found.push_back(entry.path() / "bin");
        }
    }
    if (found.empty()) {
        return {};
    }
    // The newest version when several are installed.
    return *std::max_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // Compares the version folders as numbers: from 9/bin and 15/bin it takes 15, where
        // comparing text would put 9 last.
        return std::stoi(a.parent_path().filename().string()) <
               std::stoi(b.parent_path().filename().string());
    });
}

void PostgresInstance::RunInitdb() {
    const auto passwordFile = m_folder / "superuser-password";
    {
        // The inner scope closes the file, so the password is fully written before initdb reads
        // it.
        std::ofstream file(passwordFile);
        file << m_superPassword << '\n';
    }
    std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
    GiveToNobody(passwordFile);
    int output = -1;
    const pid_t pid =
        Spawn(CommandLine(m_programs / "initdb",
                          {"-D", (m_folder / "data").string(), "-U", "postgres",
                           "--pwfile=" + passwordFile.string(), "-A", "scram-sha-256",
                           "--no-locale", "-E", "UTF8", "--no-sync", "--no-instructions"}),
              output);
    // The output is read to its end before waiting. The other way round, initdb could block on a
    // full pipe while this process waits for it to exit.
    const std::string log = ReadAll(output);
    const int status = WaitFor(pid);
    std::filesystem::remove(passwordFile);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("initdb failed: " + log);
    }
}

// Returns at once when a process is already recorded. It uses m_port unchanged, so URLs given out
// earlier stay valid after a Stop and a Start.
void PostgresInstance::Start() {
    if (m_pid > 0) {
        return;
    }
    // logging_collector stays off so that the log goes to standard error, the pipe on which
    // ReadLog looks for the ready line.
    std::vector<std::string> arguments{
        "-D", (m_folder / "data").string(), "-p", std::to_string(m_port),
        "-c", "listen_addresses=127.0.0.1", "-c", "unix_socket_directories=",
        "-c", "max_connections=200",        "-c", "logging_collector=off"};
    if (!m_options.durable) {
        arguments.insert(arguments.end(), {"-c", "fsync=off", "-c", "synchronous_commit=off", "-c",
                                           "full_page_writes=off"});
    }
    {
        // Reset before the new process and its reader exist: a m_ready left over from the previous
        // run would end the wait below at once.
        std::lock_guard lock(m_mutex);
        m_ready = false;
        m_ended = false;
        m_lastLines.clear();
    }
    int output = -1;
    m_pid = Spawn(CommandLine(m_programs / "postgres", arguments), output);
    m_logReader = std::thread([this, output] { ReadLog(output); });
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ready || m_ended; });
    // Not ready here means that the pipe closed first. Stop then reaps the process and joins the
    // reader, so a later Start begins from a clean state.
    if (!m_ready) {
        const std::string log = m_lastLines;
        lock.unlock();
        Stop();
        throw std::runtime_error("PostgreSQL did not start: " + log);
    }
}

// Can be called repeatedly: a stopped server has m_pid at -1 and a joined reader is no longer
// joinable. Start relies on this after a failure, as the constructor's cleanup then calls it
// again.
void PostgresInstance::Stop() {
    if (m_pid > 0) {
        // SIGINT is the fast shutdown: open sessions are ended, not waited for.
        kill(m_pid, SIGINT);
        WaitFor(m_pid);
        m_pid = -1;
    }
    if (m_logReader.joinable()) {
        m_logReader.join();
    }
}

void PostgresInstance::ReadLog(int fd) {
    std::ofstream copy;
    if (!m_options.logFile.empty()) {
        // Appending keeps the log of earlier starts, both failed port attempts and the runs before
        // a restart.
        copy.open(m_options.logFile, std::ios::app);
    }
    std::string pending;
    char buffer[4096];
    // Reading goes on after the ready line, since the server would block on its log writes once
    // the pipe was full.
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        // Without a log file the stream was never opened: its first write fails and sets the error
        // state, and later rounds skip it.
        if (copy) {
            copy.write(buffer, got);
            copy.flush();
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        std::lock_guard lock(m_mutex);
        m_lastLines.append(buffer, static_cast<std::size_t>(got));
        // With 3900 bytes held and 300 more read, the oldest 200 are dropped to leave 4000.
        if (m_lastLines.size() > kKeptLog) {
            m_lastLines.erase(0, m_lastLines.size() - kKeptLog);
        }
        // Searched before the trimming below. If one read ends in "database system is rea", that
        // part stays in pending and the next read completes the line.
        if (!m_ready && pending.find(kReadyLine) != std::string::npos) {
            m_ready = true;
            m_changed.notify_all();
        }
        // Only the unfinished last line is needed to find the ready line.
        const std::size_t newline = pending.rfind('\n');
        if (newline != std::string::npos) {
            pending.erase(0, newline + 1);
        }
    }
    close(fd);
    std::lock_guard lock(m_mutex);
    // Wakes Start also when the server ended without becoming ready, so that it does not wait for
    // good.
    m_ended = true;
    m_changed.notify_all();
}

std::string PostgresInstance::AdminConnection(const std::string& database) const {
    return "host=127.0.0.1 port=" + std::to_string(m_port) +
           " user=postgres password=" + m_superPassword + " dbname=" + database +
           " connect_timeout=10";
}

std::string PostgresInstance::Url(const std::string& name) const {
    return "postgresql://harvo:" + m_password + "@127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

std::string PostgresInstance::CreateDatabase(const std::string& name) {
    if (!ValidName(name)) {
        throw std::invalid_argument("database name must be [a-z0-9_]: " + name);
    }
    pqxx::connection admin(AdminConnection());
    // CREATE DATABASE, like DROP DATABASE below, is refused inside a transaction block, hence
    // nontransaction.
    pqxx::nontransaction work(admin);
    work.exec0("CREATE DATABASE " + work.quote_name(name) + " OWNER harvo TEMPLATE template0");
    return Url(name);
}

void PostgresInstance::DropDatabase(const std::string& name) {
    if (!ValidName(name)) {
        throw std::invalid_argument("database name must be [a-z0-9_]: " + name);
    }
    pqxx::connection admin(AdminConnection());
    pqxx::nontransaction work(admin);
    // FORCE ends sessions still connected to the database, which would otherwise make the drop
    // fail.
    work.exec0("DROP DATABASE IF EXISTS " + work.quote_name(name) + " WITH (FORCE)");
}

} // namespace harvo::server::testing
