// The loopback transport: the bridge and the embedded front end over HTTP on 127.0.0.1, for --serve, the
// browser tests and the Windows window. Every request must name this server in Host (and in Origin when
// it has one), so a web page elsewhere cannot reach it through a rebound DNS name; calls and the event
// stream also need the per-launch token, which the page reads from its address's fragment.
//
// Any program on the machine can connect, so the server holds its ground before any handler runs: no
// Range, a bounded request head and body, a deadline for each request's bytes, a bounded number of
// connections and event streams, and a refused request closes its connection instead of reading on.
#pragma once

#include "core/json.h"
#include "core/result.h"
#include "platform/crypto.h"
#include "shell/bridge.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace shell::loopback {

// The largest request body a call may send, whatever its transfer encoding; larger ones are refused with
// 413 without being read to the end.
inline constexpr std::size_t kMaxBodyBytes = 16 * 1024 * 1024;
// A request line longer than this is refused with 414.
inline constexpr std::size_t kMaxRequestLineBytes = 8 * 1024;
// The request line and the headers together; a longer head ends the connection.
inline constexpr std::size_t kMaxRequestHeadBytes = 2 * 8 * 1024;

// How much a connection may hold. The defaults serve the program; tests shorten them.
struct Limits {
    // Connections open at once. A connection beyond it takes the place of the one that has waited longest
    // for a request (a slow sender, or an idle keep-alive connection); when every connection is busy with
    // a call or an event stream, the newcomer is answered 503.
    std::size_t maxConnections = 48;
    // Event streams open at once; one more is answered 503. The page keeps one.
    std::size_t maxEventStreams = 8;
    // A request's head and body must have arrived this long after its first byte was awaited.
    std::chrono::milliseconds requestTimeout{10'000};
    // A kept-alive connection waits this long for its next request.
    std::chrono::milliseconds idleTimeout{2'000};
};

// Routes:
//   POST /rpc      Authorization: Bearer <token>, body {id, method, params} -> the bridge's answer (200)
//   GET  /events   Authorization: Bearer <token> -> server-sent events, "data: {event, data}\n\n" each
//   POST /session  X-Kelmira-Launch: <launch code> -> {"token": <token>} once per code (403 after)
//   GET  /...      the embedded front end, without token, with an ETag (If-None-Match gives 304)
// A request with the wrong Host, a foreign Origin, or (for /rpc and /events) without the exact token is
// answered 403 and runs nothing; a Range header is answered 416.
class Server {
public:
    // Binds 127.0.0.1 on a free port, makes a 256-bit token from `crypto`, and serves on threads of its
    // own, several calls at a time. The bridge and `crypto` must outlive the server.
    static core::Result<std::unique_ptr<Server>> Start(Bridge const& bridge, platform::ICrypto& crypto,
                                                       Limits const& limits = {});

    // Stops and waits for the serving threads.
    ~Server();
    Server(Server const&) = delete;
    Server& operator=(Server const&) = delete;

    int Port() const;
    // 64 lower-case hex digits.
    std::string const& Token() const;
    // What the page opens: "http://127.0.0.1:<port>/#token=<token>". The fragment never reaches a server.
    std::string PageAddress() const;
    // For a browser started with the address on its command line, which every program of the user can
    // read: "http://127.0.0.1:<port>/#launch=<code>", a fresh 256-bit code that the page trades once for
    // the token. It replaces any code not yet traded.
    core::Result<std::string> LaunchAddress();
    // How many times a page document has been served: a page that reloads without the token shows up
    // here, but not as an event subscriber.
    std::uint64_t PageLoads() const;

    // Queues {event, data} for every event subscriber and returns at once. A subscriber that has fallen
    // far behind is disconnected rather than let the queue grow; the page reconnects. Any thread.
    void Emit(std::string_view event, core::Json const& data);

    // Called with the number of event subscribers each time it changes, on a server thread, without any
    // lock held. Set it before the page can connect.
    void OnSubscribersChanged(std::function<void(std::size_t count)> listener);

    // Ends the event streams, stops accepting, and lets calls already running finish. Idempotent; may be
    // called from any thread, a signal watcher's included.
    void Stop();
    // Blocks until the server has stopped serving (after Stop, from another thread).
    void Wait();

private:
    struct State;
    explicit Server(std::unique_ptr<State> state);

    std::unique_ptr<State> m_state;
};

} // namespace shell::loopback
