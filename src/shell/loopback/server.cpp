#include "shell/loopback/server.h"

#include "shell/loopback/socket_options.h"
#include "shell/resources.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace shell::loopback {
namespace {

// Calls block their worker for as long as the operation runs, an event stream holds one for as long as
// the page is open, and a browser keeps up to six connections per host: enough workers that a few long
// operations never starve the page.
constexpr std::size_t kWorkerThreads = 16;
// An idle stream sends a comment this often, so a page that went away is noticed and its worker freed.
constexpr std::chrono::seconds kKeepAliveInterval{15};
// Events queued for one stream before it is dropped instead of growing without bound.
constexpr std::size_t kMaxPendingEvents = 1024;
// Idle keep-alive connections hold their worker this long; Stop waits for them, so it stays short.
constexpr time_t kKeepAliveTimeoutSeconds = 2;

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

} // namespace

struct Server::State {
    explicit State(Bridge const& bridgeToServe)
        : bridge(bridgeToServe) {}

    Bridge const& bridge;
    httplib::Server http;
    int port = 0;
    std::string token;
    std::string authorization; // "Bearer <token>"
    std::thread listener;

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

    void ServeFile(httplib::Request const& request, httplib::Response& response) const {
        Resource const* resource = LookupResource(request.path);
        if (resource == nullptr) {
            Refuse(response, 404, "not found\n");
            return;
        }
        response.status = 200;
        response.set_header("Cache-Control", "no-cache");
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

core::Result<std::unique_ptr<Server>> Server::Start(Bridge const& bridge, platform::ICrypto& crypto) {
    // The handlers keep a plain pointer to the state: the destructor joins every worker before the state
    // goes.
    auto state = std::make_unique<State>(bridge);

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
    http.set_keep_alive_timeout(kKeepAliveTimeoutSeconds);
    http.new_task_queue = [] {
        return new httplib::ThreadPool(kWorkerThreads);
    };

    State* const raw = state.get();
    // Every request passes here first, before its body is read. Routing by hand keeps request paths away
    // from std::regex, which cpp-httplib would use to match routes: the two routes below only ever see
    // "/rpc" and "/events".
    http.set_pre_routing_handler([raw](httplib::Request const& request, httplib::Response& response) {
        if (!raw->IsFromOurPage(request)) {
            Refuse(response, 403, "forbidden\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        bool const isCall = request.path == "/rpc";
        if (isCall || request.path == "/events") {
            if (!raw->HasToken(request)) {
                Refuse(response, 403, "forbidden\n");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (request.method != (isCall ? "POST" : "GET")) {
                Refuse(response, 405, "method not allowed\n");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            Refuse(response, 405, "method not allowed\n");
            return httplib::Server::HandlerResponse::Handled;
        }
        raw->ServeFile(request, response);
        return httplib::Server::HandlerResponse::Handled;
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
    m_state->http.stop();
}

void Server::Wait() {
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [&] { return m_state->listenDone; });
}

} // namespace shell::loopback
