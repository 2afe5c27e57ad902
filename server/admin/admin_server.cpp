/*
 * Runs the admin site on its own threads, with one io_context per thread. The constructor builds
 * the contexts, handler and listener, Start launches the threads, and Stop ends and joins them;
 * the destructor calls Stop as well.
 */
#include "server/admin/admin_server.h"

#include <exception>
#include <stdexcept>

#include <boost/asio/post.hpp>

#include "server/http/http_listener.h"

namespace harvo::server {

namespace {

constexpr int kServingThreads = 2;

// Throws before the listener is built, so without a password no port is opened.
AdminPassword Checked(AdminPassword password) {
    if (!password.IsSet()) {
        throw std::runtime_error("no admin password is set (" + password.file().string() +
                                 "): set one with harvo-server --db FILE --set-admin-password");
    }
    return password;
}

ServerOptions PageOptions(const AdminServer::Settings& settings) {
    ServerOptions options;
    options.listenHost = settings.host;
    options.listenPort = settings.port;
    options.limits.bodyBytes = AdminServer::kMaxBodyBytes;
    options.requestTimeout = AdminServer::kRequestTimeout;
    options.headTimeout = AdminServer::kHeadTimeout;
    options.maxConnections = AdminServer::kMaxConnections;
    options.maxConnectionsPerClient = AdminServer::kMaxConnectionsPerClient;
    return options;
}

} // namespace

AdminServer::AdminServer(const Settings& settings, SqliteStore& store, AdminPassword password,
                         std::ostream& log)
    : m_log(log), m_logins(Checked(std::move(password))),
      m_site(store, m_logins, log, settings.secureCookie), m_options(PageOptions(settings)) {
    std::vector<boost::asio::io_context*> serving;
    // The bound is inclusive: two serving threads make three contexts. The first runs the listener
    // and is handed to the handler, the others go to the listener for serving. The work guards
    // keep run() from returning while a context is idle.
    for (int i = 0; i <= kServingThreads; ++i) {
        m_contexts.push_back(std::make_unique<boost::asio::io_context>(1));
        m_work.push_back(boost::asio::make_work_guard(*m_contexts.back()));
        if (i > 0) {
            serving.push_back(m_contexts.back().get());
        }
    }
    m_handler = std::make_unique<AdminHandler>(m_site, *m_contexts.front());
    m_listener = std::make_shared<HttpListener>(*m_contexts.front(), std::move(serving), m_options,
                                                *m_handler);
}

AdminServer::~AdminServer() {
    Stop();
}

std::string AdminServer::address() const {
    const auto endpoint = m_listener->local_endpoint();
    const std::string host = endpoint.address().to_string();
    return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" +
           std::to_string(endpoint.port());
}

void AdminServer::Start() {
    m_listener->Start();
    for (const auto& context : m_contexts) {
        // Captures a reference into m_contexts, so that vector must not change while threads run.
        m_threads.emplace_back([this, &context] { Serve(*context); });
    }
}

void AdminServer::Serve(boost::asio::io_context& context) {
    for (;;) {
        try {
            // After an exception run() may be called again without a restart; it returns normally
            // once the context is stopped.
            context.run();
            return;
        } catch (const std::exception& error) {
            // A handler that throws ends its own connection only.
            m_log << "admin connection aborted: " << error.what() << "\n" << std::flush;
        }
    }
}

void AdminServer::Stop() {
    // Makes a second call harmless, such as the destructor's after an explicit Stop. Stop must not
    // run on one of these threads, as it joins them.
    if (m_threads.empty()) {
        return;
    }
    m_listener->Stop();
    // Posting puts the stop behind handlers already queued on the first context. stop() ends run()
    // despite the work guards, which lets the joins finish.
    boost::asio::post(*m_contexts.front(), [this] {
        for (const auto& context : m_contexts) {
            context->stop();
        }
    });
    for (std::thread& thread : m_threads) {
        thread.join();
    }
    m_threads.clear();
}

} // namespace harvo::server
