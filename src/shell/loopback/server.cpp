#include "shell/loopback/server.h"

#include "shell/loopback/socket_options.h"
#include "shell/resources.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <httplib.h>
#include <list>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace shell::loopback {
namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// Each open connection holds one thread, from its first byte to its close: a call blocks it for as long as
// the operation runs, an event stream for as long as the page is open. The spare threads only answer
// connections beyond the limit (503, or taking a waiting connection's place), so a flood of them never
// delays a connection already admitted.
constexpr std::size_t kSpareThreads = 8;
// Connections accepted while every thread is busy wait here; beyond it they are closed unanswered.
constexpr std::size_t kMaxQueuedConnections = 256;
// Requests on one kept-alive connection before it is closed.
constexpr std::size_t kMaxRequestsPerConnection = 1000;
// An idle stream sends a comment this often, so a page that went away is noticed and its worker freed.
constexpr std::chrono::seconds kKeepAliveInterval{15};
// Events queued for one stream before it is dropped instead of growing without bound.
constexpr std::size_t kMaxPendingEvents = 1024;
// A peer that takes no bytes for this long is dropped (an event stream's reader included).
constexpr std::chrono::seconds kWriteTimeout{5};
constexpr std::size_t kReadBufferBytes = 16 * 1024;
// How often a connection waiting for bytes checks whether it was dropped.
constexpr std::chrono::milliseconds kDropCheckInterval{50};
// How long a refused request's remaining bytes are read and dropped before its connection closes.
constexpr std::chrono::seconds kLingerTime{1};

constexpr char kEventStreamType[] = "text/event-stream";
// With the charset parameter the type is not on cpp-httplib's list of compressible types: compressing
// every answer costs time and saves nothing on the loopback interface.
constexpr char kJsonType[] = "application/json; charset=utf-8";

struct Subscriber {
    std::deque<std::string> frames; // ready to send, each "data: ...\n\n"
    bool closed = false;
};

std::string Hex(std::span<std::uint8_t const> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t const byte : bytes) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

// Compares in time that depends only on the expected text's length, so the answer's timing tells nothing
// about how much of a guessed token was right. The length itself is public.
bool EqualInConstantTime(std::string_view given, std::string_view expected) {
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The one header value of `name`; nullopt when it is absent or given more than once (a proxy and a
// server may read different copies of a doubled header).
std::optional<std::string> SingleHeader(httplib::Request const& request, char const* name) {
    if (request.get_header_value_count(name) != 1)
        return std::nullopt;
    return request.get_header_value(name);
}

void Refuse(httplib::Response& response, int status, char const* text) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(text, "text/plain; charset=utf-8");
}

// A strong validator for an embedded file: FNV-1a over its bytes, with its length.
std::string EntityTag(std::span<std::uint8_t const> bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t const byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    std::array<std::uint8_t, 8> raw{};
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<std::uint8_t>(hash >> (56 - 8 * i));
    return "\"" + Hex(raw) + "-" + std::to_string(bytes.size()) + "\"";
}

// One accepted connection, from its thread's point of view and the admission table's.
struct Connection {
    explicit Connection(socket_t socketToServe)
        : socket(socketToServe) {}

    socket_t socket;
    // Set by the admission table (under its mutex): waiting for a request's head, or idle between
    // requests, since `waitingSince`. Only a waiting connection may be dropped for a newcomer.
    bool waiting = true;
    Clock::time_point waitingSince = Clock::now();
    // Set on the connection's own thread: the answer just written refused the request, so what the peer
    // sent after the head (an unread body) must never be read as a request of its own.
    bool closeAfterAnswer = false;
    // Set when the connection gave way to a newcomer or the server stops. Its socket is shut down too, but
    // not every socket layer wakes a poll on another thread for that (Wine's does not), so a waiting read
    // also looks here between short polls.
    std::atomic<bool> dropped{false};
};

// The connection whose request this thread serves; handlers run on the connection's thread.
thread_local Connection* t_connection = nullptr;

// The request's bytes as cpp-httplib reads them, with a deadline for each request and a budget for its
// head. Buffered: cpp-httplib reads a head one byte at a time.
class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(socket_t socket, std::atomic<bool> const& dropped)
        : m_socket(socket)
        , m_dropped(dropped) {}

    // Waits until `by` for a request's first byte. False when none came, the peer closed, or the
    // connection was dropped.
    bool WaitForRequest(Clock::time_point by) {
        if (m_begin < m_end)
            return true;
        return WaitReadable(by) && Fill() > 0;
    }

    // A new request starts: its head has the full budget, and all of it must arrive by `deadline`.
    void BeginRequest(Clock::time_point deadline) {
        m_deadline = deadline;
        m_headBytes = 0;
        m_headComplete = false;
    }
    void HeadComplete() { m_headComplete = true; }

    bool is_readable() const override { return m_begin < m_end || WaitReadable(m_deadline); }
    bool is_writable() const override {
        return httplib::detail::select_write(m_socket, kWriteTimeout.count(), 0) > 0 &&
               httplib::detail::is_socket_alive(m_socket);
    }

    ssize_t read(char* ptr, std::size_t size) override {
        if (!m_headComplete) {
            // A head that never ends would otherwise be read for as long as it keeps coming.
            if (m_headBytes >= kMaxRequestHeadBytes)
                return -1;
            size = std::min(size, kMaxRequestHeadBytes - m_headBytes);
        }
        if (m_begin == m_end) {
            if (!WaitReadable(m_deadline))
                return -1;
            ssize_t const received = Fill();
            if (received <= 0)
                return received;
        }
        std::size_t const taken = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer.data() + m_begin, taken);
        m_begin += taken;
        if (!m_headComplete)
            m_headBytes += taken;
        return static_cast<ssize_t>(taken);
    }

    ssize_t write(char const* ptr, std::size_t size) override {
        if (!is_writable())
            return -1;
        return httplib::detail::send_socket(m_socket, ptr, size, CPPHTTPLIB_SEND_FLAGS);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        httplib::detail::get_remote_ip_and_port(m_socket, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        httplib::detail::get_local_ip_and_port(m_socket, ip, port);
    }
    socket_t socket() const override { return m_socket; }

private:
    bool WaitReadable(Clock::time_point deadline) const {
        for (;;) {
            if (m_dropped)
                return false;
            auto const left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            auto const slice = std::min<std::chrono::microseconds>(left, kDropCheckInterval);
            auto const ready =
                httplib::detail::select_read(m_socket, static_cast<time_t>(slice.count() / 1'000'000),
                                             static_cast<time_t>(slice.count() % 1'000'000));
            if (ready != 0)
                return ready > 0;
        }
    }

    ssize_t Fill() {
        ssize_t const received =
            httplib::detail::read_socket(m_socket, m_buffer.data(), m_buffer.size(), CPPHTTPLIB_RECV_FLAGS);
        m_begin = 0;
        m_end = received > 0 ? static_cast<std::size_t>(received) : 0;
        return received;
    }

    socket_t m_socket;
    std::atomic<bool> const& m_dropped;
    Clock::time_point m_deadline = Clock::now();
    std::size_t m_headBytes = 0;
    bool m_headComplete = false;
    std::array<char, kReadBufferBytes> m_buffer{};
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
};

constexpr char kBusyAnswer[] = "HTTP/1.1 503 Service Unavailable\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "Cache-Control: no-store\r\n"
                               "Content-Length: 5\r\n"
                               "Connection: close\r\n"
                               "\r\n"
                               "busy\n";

// Which connections are open, and which of them may give way to a newcomer. Any thread.
class AdmissionTable {
public:
    explicit AdmissionTable(std::size_t maxConnections)
        : m_maxConnections(maxConnections) {}

    // Admits `connection`. At the limit the connection that has waited longest for a request is shut down
    // to make room (its thread sees the end of its stream); false when none is waiting.
    bool Admit(Connection& connection) {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        if (m_open.size() >= m_maxConnections) {
            auto const oldest = std::min_element(m_open.begin(), m_open.end(), [](auto a, auto b) {
                return a->waiting != b->waiting ? a->waiting : a->waitingSince < b->waitingSince;
            });
            if (oldest == m_open.end() || !(*oldest)->waiting)
                return false;
            // Shut down, not closed: its own thread closes it after Remove, so the number is never reused
            // while someone here could still touch it.
            (*oldest)->dropped = true;
            httplib::detail::shutdown_socket((*oldest)->socket);
            m_open.erase(oldest);
        }
        connection.waiting = true;
        connection.waitingSince = Clock::now();
        m_open.push_back(&connection);
        return true;
    }

    // Before the connection's socket is closed.
    void Remove(Connection& connection) {
        std::lock_guard lock(m_mutex);
        std::erase(m_open, &connection);
    }

    void SetWaiting(Connection& connection, bool waiting) {
        std::lock_guard lock(m_mutex);
        connection.waiting = waiting;
        connection.waitingSince = Clock::now();
    }

    // Admits nobody from now on, and ends the connections that wait for a request, so stopping does not
    // wait for their time-outs. Connections inside a request finish it.
    void Stop() {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (Connection* connection : m_open) {
            if (connection->waiting) {
                connection->dropped = true;
                httplib::detail::shutdown_socket(connection->socket);
            }
        }
    }

private:
    std::size_t const m_maxConnections;
    std::mutex m_mutex; // guards m_open, m_stopping and the `waiting` fields of the connections in m_open
    std::vector<Connection*> m_open;
    bool m_stopping = false;
};

// cpp-httplib's server, with the connection loop replaced: admission, a deadline for each request, a head
// budget, and no further request after a refusal. Request parsing and answers stay cpp-httplib's.
class GuardedServer final : public httplib::Server {
public:
    explicit GuardedServer(Limits const& limits)
        : m_limits(limits)
        , m_admission(limits.maxConnections) {}

    AdmissionTable& Admission() { return m_admission; }

private:
    // Runs on a task-queue thread for each accepted connection, and closes it.
    bool process_and_close_socket(socket_t socket) override {
        Connection connection(socket);
        bool served = false;
        if (m_admission.Admit(connection)) {
            served = Serve(connection);
            if (connection.closeAfterAnswer)
                Linger(socket);
            m_admission.Remove(connection);
        } else {
            // Best effort: a peer that reads nothing just sees the connection close.
            httplib::detail::send_socket(socket, kBusyAnswer, sizeof(kBusyAnswer) - 1, CPPHTTPLIB_SEND_FLAGS);
        }
        httplib::detail::shutdown_socket(socket);
        httplib::detail::close_socket(socket);
        return served;
    }

    // The peer may still be sending the body of the request it was refused for. Closing with its bytes
    // unread would reset the connection, and the peer could lose the answer before reading it; so what
    // comes is read and dropped for a moment, after telling the peer that nothing more will be sent.
    static void Linger(socket_t socket) {
#ifdef _WIN32
        shutdown(socket, SD_SEND);
#else
        shutdown(socket, SHUT_WR);
#endif
        auto const end = Clock::now() + kLingerTime;
        std::array<char, 64 * 1024> sink{};
        for (;;) {
            auto const left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
            if (left.count() <= 0 ||
                httplib::detail::select_read(socket, static_cast<time_t>(left.count() / 1'000'000),
                                             static_cast<time_t>(left.count() % 1'000'000)) <= 0)
                return;
            if (httplib::detail::read_socket(socket, sink.data(), sink.size(), CPPHTTPLIB_RECV_FLAGS) <= 0)
                return;
        }
    }

    bool Serve(Connection& connection) {
        t_connection = &connection;
        GuardedStream stream(connection.socket, connection.dropped);
        std::string remoteAddress;
        std::string localAddress;
        int remotePort = 0;
        int localPort = 0;
        stream.get_remote_ip_and_port(remoteAddress, remotePort);
        stream.get_local_ip_and_port(localAddress, localPort);

        bool ok = true;
        Clock::time_point const accepted = Clock::now();
        for (std::size_t count = 0; count < kMaxRequestsPerConnection; ++count) {
            // The first request must be complete by the deadline counted from the connection; a later one
            // has the idle time for its first byte, then the full deadline.
            bool const first = count == 0;
            Clock::time_point const firstByteBy =
                first ? accepted + m_limits.requestTimeout : Clock::now() + m_limits.idleTimeout;
            if (svr_sock_ == INVALID_SOCKET || !stream.WaitForRequest(firstByteBy))
                break;
            stream.BeginRequest(first ? accepted + m_limits.requestTimeout
                                      : Clock::now() + m_limits.requestTimeout);
            bool closed = false;
            ok = process_request(stream, remoteAddress, remotePort, localAddress, localPort,
                                 count + 1 == kMaxRequestsPerConnection, closed,
                                 [&](httplib::Request& /*request*/) {
                                     stream.HeadComplete();
                                     m_admission.SetWaiting(connection, false);
                                 });
            if (!ok || closed || connection.closeAfterAnswer)
                break;
            m_admission.SetWaiting(connection, true);
        }
        t_connection = nullptr;
        return ok;
    }

    Limits const m_limits;
    AdmissionTable m_admission;
};

// Whether the request announces a body. Requests answered before routing never have theirs read, so
// their connection must close rather than read the body as the next request.
bool HasBody(httplib::Request const& request) {
    return request.has_header("Transfer-Encoding") ||
           (request.has_header("Content-Length") && request.get_header_value("Content-Length") != "0");
}

void CloseAfterAnswer() {
    if (t_connection != nullptr)
        t_connection->closeAfterAnswer = true;
}

} // namespace

struct Server::State {
    State(Bridge const& bridgeToServe, Limits const& limitsToKeep, platform::ICrypto& cryptoToUse)
        : bridge(bridgeToServe)
        , limits(limitsToKeep)
        , http(limitsToKeep)
        , crypto(cryptoToUse) {}

    Bridge const& bridge;
    Limits const limits;
    GuardedServer http;
    // The embedded files' validators, made once: the files never change while the program runs.
    std::unordered_map<Resource const*, std::string> entityTags;
    int port = 0;
    std::string token;
    std::string authorization; // "Bearer <token>"
    std::thread listener;

    platform::ICrypto& crypto;
    std::mutex launchMutex; // guards launchCode
    // The one launch code that may still be traded for the token; empty once traded.
    std::string launchCode;
    std::atomic<std::uint64_t> pageLoads{0};

    std::mutex mutex; // guards subscribers, stopping and listenDone
    std::condition_variable changed;
    std::vector<std::shared_ptr<Subscriber>> subscribers;
    bool stopping = false;
    bool listenDone = false;

    std::mutex notifyMutex; // serialises listener calls, so the last call carries the last count
    std::function<void(std::size_t)> onSubscribersChanged;

    // Host must name this server exactly: a page elsewhere that rebinds its DNS name to 127.0.0.1 sends
    // its own name. A browser sends Origin on cross-origin requests (and on same-origin POSTs); only this
    // server's own pages may be the origin.
    bool IsFromOurPage(httplib::Request const& request) const {
        std::string const suffix = ":" + std::to_string(port);
        auto const host = SingleHeader(request, "Host");
        if (!host || !(EqualIgnoringAsciiCase(*host, "127.0.0.1" + suffix) ||
                       EqualIgnoringAsciiCase(*host, "localhost" + suffix)))
            return false;
        if (!request.has_header("Origin"))
            return true;
        auto const origin = SingleHeader(request, "Origin");
        return origin && (EqualIgnoringAsciiCase(*origin, "http://127.0.0.1" + suffix) ||
                          EqualIgnoringAsciiCase(*origin, "http://localhost" + suffix));
    }

    bool HasToken(httplib::Request const& request) const {
        auto const given = SingleHeader(request, "Authorization");
        return given && EqualInConstantTime(*given, authorization);
    }

    // Trades the launch code for the token, once: a code read later from the browser's command line is
    // worth nothing.
    void TradeLaunchCode(httplib::Request const& request, httplib::Response& response) {
        auto const given = SingleHeader(request, "X-Kelmira-Launch");
        bool traded = false;
        if (given) {
            std::lock_guard lock(launchMutex);
            traded = !launchCode.empty() && EqualInConstantTime(*given, launchCode);
            if (traded)
                launchCode.clear();
        }
        if (!traded) {
            Refuse(response, 403, "forbidden\n");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(R"({"token":")" + token + R"("})", kJsonType);
    }

    void ServeFile(httplib::Request const& request, httplib::Response& response) {
        Resource const* resource = LookupResource(request.path);
        if (resource == nullptr) {
            Refuse(response, 404, "not found\n");
            return;
        }
        if (resource->mimeType.starts_with("text/html"))
            pageLoads.fetch_add(1);
        // The bytes as they are: compressing them buys nothing on the loopback interface. The page is
        // checked again on each load, and an unchanged file costs a 304.
        std::string const& tag = entityTags.at(resource);
        response.set_header("ETag", tag);
        response.set_header("Cache-Control", "no-cache");
        if (auto const given = SingleHeader(request, "If-None-Match"); given && *given == tag) {
            response.status = 304;
            return;
        }
        response.status = 200;
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("X-Frame-Options", "DENY");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; "
                            "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; "
                            "frame-ancestors 'none'");
        response.set_content(reinterpret_cast<char const*>(resource->bytes.data()), resource->bytes.size(),
                             std::string(resource->mimeType));
    }

    void NotifySubscribers() {
        std::lock_guard notifyLock(notifyMutex);
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex);
            count = subscribers.size();
        }
        if (onSubscribersChanged)
            onSubscribersChanged(count);
    }

    void Subscribe(httplib::Response& response) {
        auto subscriber = std::make_shared<Subscriber>();
        {
            std::lock_guard lock(mutex);
            if (stopping) {
                Refuse(response, 503, "stopping\n");
                return;
            }
            // Each stream holds a connection and its thread for as long as it is open.
            if (subscribers.size() >= limits.maxEventStreams) {
                Refuse(response, 503, "too many event streams\n");
                return;
            }
            // The first frame tells the page (and the tests) that the subscription is in place, so events
            // emitted from now on reach it.
            subscriber->frames.push_back(": connected\n\n");
            subscribers.push_back(subscriber);
        }
        NotifySubscribers();
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            kEventStreamType,
            [self = this, subscriber](std::size_t /*offset*/, httplib::DataSink& sink) {
                std::string frames;
                {
                    std::unique_lock lock(self->mutex);
                    self->changed.wait_for(lock, kKeepAliveInterval,
                                           [&] { return !subscriber->frames.empty() || subscriber->closed; });
                    if (subscriber->frames.empty() && subscriber->closed) {
                        lock.unlock();
                        sink.done();
                        return true;
                    }
                    if (subscriber->frames.empty())
                        frames = ": keep-alive\n\n";
                    for (std::string& frame : subscriber->frames)
                        frames += frame;
                    subscriber->frames.clear();
                }
                // False when the page has gone: cpp-httplib then ends the response.
                return sink.write(frames.data(), frames.size());
            },
            // Runs when the response ends for any reason, the page closing included.
            [self = this, subscriber](bool /*success*/) {
                {
                    std::lock_guard lock(self->mutex);
                    std::erase(self->subscribers, subscriber);
                }
                self->NotifySubscribers();
            });
    }
};

Server::Server(std::unique_ptr<State> state)
    : m_state(std::move(state)) {}

core::Result<std::unique_ptr<Server>> Server::Start(Bridge const& bridge, platform::ICrypto& crypto,
                                                    Limits const& limits) {
    // The handlers keep a plain pointer to the state: the destructor joins every worker before the state
    // goes.
    auto state = std::make_unique<State>(bridge, limits, crypto);
    for (Resource const& resource : Resources())
        state->entityTags.emplace(&resource, EntityTag(resource.bytes));

    std::array<std::uint8_t, 32> secret{};
    if (auto random = crypto.RandomBytes(secret); !random)
        return platform::ToError("create the access token", random.error());
    state->token = Hex(secret);
    state->authorization = "Bearer " + state->token;

    httplib::Server& http = state->http;
    ConfigureListeningSocket(http);
    // Without TCP_NODELAY each small answer waits for the peer's delayed ACK: about 40 ms a call.
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(kMaxBodyBytes);
    // Also the sockets' own time-outs, under the deadlines the connection loop keeps.
    http.set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.requestTimeout) + 1s);
    http.set_write_timeout(kWriteTimeout);
    http.new_task_queue = [connections = limits.maxConnections] {
        return new httplib::ThreadPool(connections + kSpareThreads, kMaxQueuedConnections);
    };

    State* const raw = state.get();
    // Every request passes here first, before its body is read. Routing by hand keeps request paths away
    // from std::regex, which cpp-httplib would use to match routes: the two routes below only ever see
    // "/rpc" and "/events".
    http.set_pre_routing_handler([raw](httplib::Request const& request, httplib::Response& response) {
        using enum httplib::Server::HandlerResponse;
        if (!raw->IsFromOurPage(request)) {
            Refuse(response, 403, "forbidden\n");
            return Handled;
        }
        // One length or framing per request: two could be read differently on the way.
        if (request.get_header_value_count("Content-Length") > 1 ||
            request.get_header_value_count("Transfer-Encoding") > 1) {
            Refuse(response, 400, "bad request\n");
            return Handled;
        }
        // No file needs part of itself, and a list of ranges can make one small request a huge answer.
        if (request.has_header("Range")) {
            Refuse(response, 416, "ranges are not served\n");
            return Handled;
        }
        if (request.path == "/session") {
            if (request.method != "POST" || HasBody(request)) {
                Refuse(response, 405, "method not allowed\n");
                return Handled;
            }
            raw->TradeLaunchCode(request, response);
            return Handled;
        }
        bool const isCall = request.path == "/rpc";
        if (isCall || request.path == "/events") {
            if (!raw->HasToken(request)) {
                Refuse(response, 403, "forbidden\n");
                return Handled;
            }
            if (request.method != (isCall ? "POST" : "GET") || (!isCall && HasBody(request))) {
                Refuse(response, 405, "method not allowed\n");
                return Handled;
            }
            // The page always states a call's length. A chunked body would have to be read and held up to
            // the limit before it could be refused; a stated length over it is refused unread.
            if (isCall && request.has_header("Transfer-Encoding")) {
                Refuse(response, 411, "a call must state its length\n");
                return Handled;
            }
            if (isCall && request.get_header_value_u64("Content-Length") > kMaxBodyBytes) {
                Refuse(response, 413, "the call is too large\n");
                return Handled;
            }
            return Unhandled;
        }
        if ((request.method != "GET" && request.method != "HEAD") || HasBody(request)) {
            Refuse(response, 405, "method not allowed\n");
            return Handled;
        }
        raw->ServeFile(request, response);
        return Handled;
    });
    // Runs before every answer is written, those cpp-httplib makes itself (400, 413, 414) included.
    http.set_post_routing_handler([](httplib::Request const& /*request*/, httplib::Response& response) {
        response.headers.erase("Accept-Ranges");
        if (response.status >= 400) {
            // Whatever the peer sent after the refused head stays unread; it must not become a request.
            CloseAfterAnswer();
            response.headers.erase("Keep-Alive");
            if (!response.has_header("Connection"))
                response.set_header("Connection", "close");
        }
    });
    http.Post("/rpc", [raw](httplib::Request const& request, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(raw->bridge.Handle(request.body), kJsonType);
    });
    http.Get("/events", [raw](httplib::Request const& /*request*/, httplib::Response& response) {
        raw->Subscribe(response);
    });

    state->port = http.bind_to_any_port("127.0.0.1");
    if (state->port <= 0)
        return core::Error("listen on 127.0.0.1: no free port could be bound");

    state->listener = std::thread([raw] {
        raw->http.listen_after_bind();
        std::lock_guard lock(raw->mutex);
        raw->listenDone = true;
        raw->changed.notify_all();
    });
    // cpp-httplib's stop() does nothing until the listening loop has marked itself running, which it does
    // first thing; waiting for that here means a Stop right after Start is never lost.
    while (!http.is_running()) {
        std::lock_guard lock(state->mutex);
        if (state->listenDone)
            break;
        std::this_thread::yield();
    }

    return std::unique_ptr<Server>(new Server(std::move(state)));
}

Server::~Server() {
    Stop();
    if (m_state->listener.joinable())
        m_state->listener.join();
}

int Server::Port() const {
    return m_state->port;
}

std::string const& Server::Token() const {
    return m_state->token;
}

core::Result<std::string> Server::LaunchAddress() {
    std::array<std::uint8_t, 32> secret{};
    if (auto random = m_state->crypto.RandomBytes(secret); !random)
        return platform::ToError("create a launch code", random.error());
    std::string code = Hex(secret);
    {
        std::lock_guard lock(m_state->launchMutex);
        m_state->launchCode = code;
    }
    return "http://127.0.0.1:" + std::to_string(m_state->port) + "/#launch=" + code;
}

std::uint64_t Server::PageLoads() const {
    return m_state->pageLoads.load();
}

std::string Server::PageAddress() const {
    return "http://127.0.0.1:" + std::to_string(m_state->port) + "/#token=" + m_state->token;
}

void Server::Emit(std::string_view event, core::Json const& data) {
    std::string frame = "data: " + Bridge::EventText(event, data) + "\n\n";
    std::lock_guard lock(m_state->mutex);
    for (auto const& subscriber : m_state->subscribers) {
        if (subscriber->closed)
            continue;
        if (subscriber->frames.size() >= kMaxPendingEvents) {
            // A page that stopped reading; it reconnects when it wakes up, which costs less than an
            // unbounded queue.
            subscriber->closed = true;
            continue;
        }
        subscriber->frames.push_back(frame);
    }
    m_state->changed.notify_all();
}

void Server::OnSubscribersChanged(std::function<void(std::size_t count)> listener) {
    std::lock_guard notifyLock(m_state->notifyMutex);
    m_state->onSubscribersChanged = std::move(listener);
}

void Server::Stop() {
    {
        std::lock_guard lock(m_state->mutex);
        // cpp-httplib's stop asserts that the listening socket is still there: only the first call may
        // make it.
        if (m_state->stopping)
            return;
        m_state->stopping = true;
        // Streams end first: cpp-httplib's stop waits for every worker, and a stream's worker waits for
        // events until told to end.
        for (auto const& subscriber : m_state->subscribers)
            subscriber->closed = true;
        m_state->changed.notify_all();
    }
    m_state->http.Admission().Stop();
    m_state->http.stop();
}

void Server::Wait() {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->listenDone; });
}

} // namespace shell::loopback
