// The loopback server against a hostile program on the same machine, on a real server on 127.0.0.1: in
// each case the server stays up, its memory stays put, a valid call made meanwhile is answered within a
// second, and nothing runs without the token.
#include "operations/registry.h"
#include "resident_memory.h"
#include "shell/bridge.h"
#include "shell/loopback/server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class FixedCrypto : public platform::ICrypto {
public:
    platform::Result<void> RandomBytes(std::span<std::uint8_t> bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        return {};
    }
    platform::Sha256Digest Sha256(std::string_view /*bytes*/) override { return {}; }
    std::unique_ptr<platform::ISha256> NewSha256() override { return nullptr; }
};

// A raw connection, for what no well-behaved client sends.
class RawConnection {
public:
    explicit RawConnection(int port) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawConnection() { httplib::detail::close_socket(m_socket); }
    RawConnection(RawConnection const&) = delete;
    RawConnection& operator=(RawConnection const&) = delete;

    bool Connected() const { return m_connected; }

    // False once the server has closed the connection.
    bool Send(std::string_view bytes) {
        while (!bytes.empty()) {
#ifdef _WIN32
            int const sent = send(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0);
#else
            auto const sent = send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
#endif
            if (sent <= 0)
                return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Everything the server sends until it closes the connection or `within` passes; `closed` tells which.
    std::string ReadUntilClosed(std::chrono::milliseconds within, bool* closed = nullptr) {
        std::string text;
        auto const deadline = Clock::now() + within;
        bool ended = false;
        while (!ended && Clock::now() < deadline) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (httplib::detail::select_read(m_socket, left.count() / 1000, (left.count() % 1000) * 1000) <=
                0)
                break;
            char buffer[4096];
            auto const received = recv(m_socket, buffer, sizeof(buffer), 0);
            if (received <= 0)
                ended = true;
            else
                text.append(buffer, static_cast<std::size_t>(received));
        }
        if (closed != nullptr)
            *closed = ended;
        return text;
    }

private:
    socket_t m_socket;
    bool m_connected = false;
};

class Operations {
public:
    core::Result<std::string> Echo(std::string text) {
        ++calls;
        return text;
    }
    // Returns once released: a call that holds its connection for as long as a test needs.
    core::Result<bool> Hold() {
        std::unique_lock lock(m_mutex);
        ++m_holding;
        m_changed.notify_all();
        return m_changed.wait_for(lock, 60s, [&] { return m_released; });
    }
    bool WaitHolding(int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] { return m_holding >= count; });
    }
    void Release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

    std::atomic<int> calls{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_holding = 0;
    bool m_released = false;
};

class HostileLoopbackTest : public ::testing::Test {
protected:
#if defined(__SANITIZE_THREAD__)
    static constexpr bool kThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
    static constexpr bool kThreadSanitizer = true;
#else
    static constexpr bool kThreadSanitizer = false;
#endif
#else
    static constexpr bool kThreadSanitizer = false;
#endif

    void StartServer(shell::loopback::Limits const& limits = {}) {
        registry.Bind("Echo", operations, &Operations::Echo, operations::Policy::Free());
        registry.Bind("Hold", operations, &Operations::Hold, operations::Policy::Free());
        auto started = shell::loopback::Server::Start(bridge, crypto, limits);
        ASSERT_TRUE(started) << started.error().Message();
        server = std::move(*started);
        WarmUp(limits.maxConnections);
        memoryBefore = shell_test::ResidentBytes();
    }

    // Serves `count` connections at once, so each of the server's threads has run before memory is
    // measured: a thread's first run costs memory of its own (most of all under Wine).
    void WarmUp(std::size_t count) {
        std::vector<std::unique_ptr<RawConnection>> connections;
        for (std::size_t i = 0; i < count; ++i)
            connections.push_back(std::make_unique<RawConnection>(server->Port()));
        for (auto& connection : connections)
            connection->Send(Head("GET /missing.js HTTP/1.1"));
        for (auto& connection : connections)
            connection->ReadUntilClosed(5s);
    }

    void TearDown() override {
        operations.Release();
        if (server) {
            // ThreadSanitizer's shadow memory grows with every byte the program touches, so resident size
            // says nothing there; the ASan build and the Windows build under Wine hold the bound.
            if (!kThreadSanitizer) {
                EXPECT_LT(shell_test::ResidentBytes(), memoryBefore + 20 * 1024 * 1024)
                    << "memory grew by 20 MB or more";
            }
            // Nothing sent without the token ran an operation.
            EXPECT_EQ(operations.calls, expectedCalls);
        }
    }

    std::string Host() const {
        return "127.0.0.1:" + std::to_string(server->Port());
    }
    std::string Bearer() const {
        return "Bearer " + server->Token();
    }

    // A valid call from the page, made while the hostile connections are open: it must be answered, and
    // within a second.
    void ExpectACallIsAnswered() {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(5s);
        auto const start = Clock::now();
        auto answer = client.Post("/rpc", {{"Authorization", Bearer()}},
                                  R"({"id":7,"method":"Echo","params":["still here"]})", "application/json");
        auto const took = Clock::now() - start;
        ++expectedCalls;
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, R"({"id":7,"ok":true,"result":"still here"})");
        EXPECT_LT(took, 1s);
    }

    std::string Head(std::string const& requestLine, std::string const& headers = "") const {
        return requestLine + "\r\nHost: " + Host() + "\r\n" + headers + "\r\n";
    }

    FixedCrypto crypto;
    Operations operations;
    operations::Registry registry;
    shell::Bridge bridge{registry};
    std::unique_ptr<shell::loopback::Server> server;
    std::size_t memoryBefore = 0;
    int expectedCalls = 0;
};

TEST_F(HostileLoopbackTest, ARangeOfThousandsOfOverlappingPartsIsRefusedWholeAndTheConnectionCloses) {
    StartServer();
    std::string ranges = "bytes=0-";
    for (int i = 1; i < 2700 && ranges.size() < 8000; ++i)
        ranges += ",0-";
    for (int round = 0; round < 20; ++round) {
        RawConnection connection(server->Port());
        ASSERT_TRUE(connection.Connected());
        ASSERT_TRUE(connection.Send(Head("GET / HTTP/1.1", "Range: " + ranges + "\r\n")));
        bool closed = false;
        std::string const answer = connection.ReadUntilClosed(5s, &closed);
        EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 416");
        EXPECT_LT(answer.size(), 1024u);
        EXPECT_TRUE(closed);
    }
    ExpectACallIsAnswered();
}

TEST_F(HostileLoopbackTest, SlowSendersNeitherStarveCallsNorStayConnected) {
    shell::loopback::Limits limits;
    limits.requestTimeout = 1500ms;
    StartServer(limits);
    std::string const head = Head("POST /rpc HTTP/1.1", "Authorization: " + Bearer() + "\r\n");
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<RawConnection>(server->Port()));
        ASSERT_TRUE(slow.back()->Connected());
    }
    // One byte of the head on each connection, round after round, while the page calls.
    std::size_t sent = 0;
    for (auto const start = Clock::now(); Clock::now() - start < 2500ms; ++sent) {
        for (auto& connection : slow)
            connection->Send(head.substr(sent % head.size(), 1));
        if (sent % 4 == 0)
            ExpectACallIsAnswered();
        std::this_thread::sleep_for(100ms);
    }
    // Past the deadline every slow sender has been dropped, unanswered or with 400.
    for (auto& connection : slow) {
        bool closed = false;
        std::string const answer = connection->ReadUntilClosed(3s, &closed);
        EXPECT_TRUE(closed);
        EXPECT_EQ(answer.find("200 OK"), std::string::npos);
    }
}

TEST_F(HostileLoopbackTest, AnEndlessRequestLineOrHeadEndsTheConnectionAfterAFewKilobytes) {
    StartServer();
    struct Case {
        char const* what;
        std::string start;
        std::string filler;
        char const* answer; // the status line's start, or "" when the connection just closes
    };
    Case const cases[] = {
        {"a request line without end", "GET /", std::string(1 << 20, 'a'), ""},
        {"a request line of 9 KB",
         "GET /" + std::string(9 * 1024, 'a') + " HTTP/1.1\r\nHost: " + Host() + "\r\n\r\n", "",
         "HTTP/1.1 414"},
        {"headers without end", "GET / HTTP/1.1\r\nHost: " + Host() + "\r\n",
         "X-Pad: " + std::string(1000, 'p') + "\r\n", "HTTP/1.1 400"},
    };
    for (Case const& c : cases) {
        RawConnection connection(server->Port());
        ASSERT_TRUE(connection.Connected());
        bool accepted = connection.Send(c.start);
        // 100 MB offered: the server stops reading long before.
        for (int i = 0;
             accepted && !c.filler.empty() && i < 100 * 1024 * 1024 / static_cast<int>(c.filler.size()); ++i)
            accepted = connection.Send(c.filler);
        bool closed = false;
        std::string const answer = connection.ReadUntilClosed(5s, &closed);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_EQ(answer.substr(0, std::string_view(c.answer).size()), c.answer) << c.what;
    }
    ExpectACallIsAnswered();
}

TEST_F(HostileLoopbackTest, TheUnreadBodyOfARefusedRequestIsNeverReadAsARequest) {
    StartServer();
    std::string const hidden = "POST /rpc HTTP/1.1\r\nHost: " + Host() + "\r\nAuthorization: " + Bearer() +
                               "\r\nContent-Type: application/json\r\nContent-Length: 45\r\n\r\n" +
                               R"({"id":1,"method":"Echo","params":["hidden"]})";
    struct Case {
        char const* what;
        std::string head;
        char const* status;
    };
    Case const cases[] = {
        {"a call without the token",
         Head("POST /rpc HTTP/1.1", "Content-Length: " + std::to_string(hidden.size()) + "\r\n"),
         "HTTP/1.1 403"},
        {"a page request with a body",
         Head("GET / HTTP/1.1", "Content-Length: " + std::to_string(hidden.size()) + "\r\n"), "HTTP/1.1 405"},
        {"a call from a foreign origin",
         Head("POST /rpc HTTP/1.1", "Origin: http://attacker.example\r\nTransfer-Encoding: chunked\r\n"),
         "HTTP/1.1 403"},
    };
    for (Case const& c : cases) {
        RawConnection connection(server->Port());
        ASSERT_TRUE(connection.Connected());
        connection.Send(c.head + hidden);
        bool closed = false;
        std::string const answer = connection.ReadUntilClosed(5s, &closed);
        EXPECT_EQ(answer.substr(0, 12), c.status) << c.what;
        EXPECT_EQ(answer.find("HTTP/1.1", 1), std::string::npos) << c.what << ": a second answer";
        EXPECT_TRUE(closed) << c.what;
    }
    ExpectACallIsAnswered();
}

TEST_F(HostileLoopbackTest, ACallOverTheBodyLimitOrWithoutItsLengthIsRefusedUnread) {
    StartServer();
    std::string const call = R"({"id":1,"method":"Echo","params":["x"]})";
    std::string const megabyte(1024 * 1024, ' ');
    char chunkSize[32];
    std::snprintf(chunkSize, sizeof(chunkSize), "%zx\r\n", megabyte.size());
    std::string const chunk = chunkSize + megabyte + "\r\n";
    struct Case {
        char const* what;
        bool chunked;
        char const* status;
    };
    // The page always states a call's length; a chunked body would have to be held whole before the
    // limit could be judged, so it is refused outright.
    for (Case const c :
         {Case{"chunked", true, "HTTP/1.1 411"}, Case{"with its length", false, "HTTP/1.1 413"}}) {
        RawConnection connection(server->Port());
        ASSERT_TRUE(connection.Connected());
        std::string const framing =
            c.chunked ? "Transfer-Encoding: chunked\r\n"
                      : "Content-Length: " + std::to_string(call.size() + 48 * megabyte.size()) + "\r\n";
        bool accepted =
            connection.Send(Head("POST /rpc HTTP/1.1", "Authorization: " + Bearer() + "\r\n" + framing));
        accepted = accepted &&
                   connection.Send(c.chunked ? std::to_string(call.size()) + "\r\n" + call + "\r\n" : call);
        for (int i = 0; accepted && i < 48; ++i)
            accepted = connection.Send(c.chunked ? chunk : megabyte);
        bool closed = false;
        std::string const answer = connection.ReadUntilClosed(10s, &closed);
        EXPECT_EQ(answer.substr(0, 12), c.status) << c.what;
        EXPECT_TRUE(closed) << c.what;
    }
    ExpectACallIsAnswered();
}

TEST_F(HostileLoopbackTest, AnObjectOfManyKeysIsRefusedAtOnce) {
    StartServer();
    std::string body = R"({"id":1,"method":"Echo","params":[{)";
    for (int i = 0; i < 80000; ++i)
        body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    body += "}]}";
    httplib::Client client("127.0.0.1", server->Port());
    client.set_read_timeout(10s);
    auto answer = client.Post("/rpc", {{"Authorization", Bearer()}}, body, "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->body,
              R"({"id":null,"ok":false,"error":"invalid request: JSON object has more than 10000 keys"})");
    ExpectACallIsAnswered();
}

TEST_F(HostileLoopbackTest, EventStreamsBeyondTheLimitAreRefusedAndCallsGoOn) {
    shell::loopback::Limits limits;
    limits.maxEventStreams = 3;
    StartServer(limits);
    std::vector<std::unique_ptr<RawConnection>> streams;
    std::string const request = Head("GET /events HTTP/1.1", "Authorization: " + Bearer() + "\r\n");
    for (int i = 0; i < 3; ++i) {
        streams.push_back(std::make_unique<RawConnection>(server->Port()));
        ASSERT_TRUE(streams.back()->Send(request));
        EXPECT_NE(streams.back()->ReadUntilClosed(300ms).find(": connected"), std::string::npos);
    }
    RawConnection extra(server->Port());
    ASSERT_TRUE(extra.Send(request));
    bool closed = false;
    EXPECT_EQ(extra.ReadUntilClosed(5s, &closed).substr(0, 12), "HTTP/1.1 503");
    EXPECT_TRUE(closed);
    ExpectACallIsAnswered();
}

TEST_F(HostileLoopbackTest, ANewcomerTakesTheSlotOfAnIdleConnectionButNotOfABusyOne) {
    shell::loopback::Limits limits;
    limits.maxConnections = 4;
    StartServer(limits);
    // Four connections that say nothing: the page's call still gets in, in place of one of them.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 4; ++i)
        idle.push_back(std::make_unique<RawConnection>(server->Port()));
    std::this_thread::sleep_for(200ms);
    ExpectACallIsAnswered();
    ExpectACallIsAnswered();

    // Four calls in progress: a fifth connection is told the server is busy, and the calls go on.
    std::vector<std::thread> holders;
    for (int i = 0; i < 4; ++i) {
        holders.emplace_back([this] {
            httplib::Client client("127.0.0.1", server->Port());
            client.set_read_timeout(60s);
            client.Post("/rpc", {{"Authorization", Bearer()}}, R"({"id":1,"method":"Hold","params":[]})",
                        "application/json");
        });
    }
    ASSERT_TRUE(operations.WaitHolding(4));
    RawConnection fifth(server->Port());
    ASSERT_TRUE(fifth.Send(Head("GET / HTTP/1.1")));
    bool closed = false;
    EXPECT_EQ(fifth.ReadUntilClosed(5s, &closed).substr(0, 12), "HTTP/1.1 503");
    EXPECT_TRUE(closed);
    operations.Release();
    for (std::thread& holder : holders)
        holder.join();
    ExpectACallIsAnswered();
}

} // namespace
