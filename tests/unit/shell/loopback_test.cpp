// The loopback transport against a real server on 127.0.0.1: who may call, what is served without the
// token, events to every subscriber, and calls answered side by side.
#include "operations/registry.h"
#include "shell/bridge.h"
#include "shell/loopback/server.h"
#include "shell/resources.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Random bytes 0, 1, 2, ... (each request going on from where the last stopped): the token is then known in
// advance. Or a generator that fails.
class FakeCrypto : public platform::ICrypto {
public:
    explicit FakeCrypto(bool fails = false)
        : m_fails(fails) {}

    platform::Result<void> RandomBytes(std::span<std::uint8_t> bytes) override {
        if (m_fails)
            return platform::SysError{0x80090035, "the random number generator is not available"};
        for (std::uint8_t& byte : bytes)
            byte = m_next++;
        return {};
    }
    platform::Sha256Digest Sha256(std::string_view /*bytes*/) override { return {}; }
    std::unique_ptr<platform::ISha256> NewSha256() override { return nullptr; }

private:
    bool m_fails;
    std::uint8_t m_next = 0;
};

// Operations that count their calls, and one that returns only once `expected` calls are inside it at the
// same time: a server that answered one call at a time would never let them meet.
class Operations {
public:
    core::Result<std::string> Echo(std::string text) {
        ++calls;
        return text;
    }

    core::Result<bool> Meet(std::int64_t expected) {
        std::unique_lock lock(m_mutex);
        ++m_inside;
        m_changed.notify_all();
        return m_changed.wait_for(lock, 60s, [&] { return m_inside >= expected; });
    }

    std::atomic<int> calls{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::int64_t m_inside = 0;
};

class LoopbackTest : public ::testing::Test {
protected:
    LoopbackTest() {
        registry.Bind("Echo", operations, &Operations::Echo, operations::Policy::Free());
        registry.Bind("Meet", operations, &Operations::Meet, operations::Policy::Free());
        auto started = shell::loopback::Server::Start(bridge, crypto);
        if (!started)
            ADD_FAILURE() << started.error().Message();
        else
            server = std::move(*started);
    }

    std::string HostHeader() const { return "127.0.0.1:" + std::to_string(server->Port()); }
    std::string OwnOrigin() const { return "http://" + HostHeader(); }
    std::string Bearer() const { return "Bearer " + server->Token(); }

    httplib::Result PostCall(httplib::Headers const& headers, std::string const& body) {
        httplib::Client client("127.0.0.1", server->Port());
        client.set_read_timeout(120s);
        return client.Post("/rpc", headers, body, "application/json");
    }

    // The server reports its subscribers to these until it is gone, so they are declared before it.
    std::mutex countMutex;
    std::condition_variable countChanged;
    std::size_t subscribers = 0;

    FakeCrypto crypto;
    Operations operations;
    operations::Registry registry;
    shell::Bridge bridge{registry};
    std::unique_ptr<shell::loopback::Server> server;
};

constexpr char kEchoCall[] = R"({"id":1,"method":"Echo","params":["hello"]})";
constexpr char kEchoAnswer[] = R"({"id":1,"ok":true,"result":"hello"})";

TEST_F(LoopbackTest, TheTokenIs256BitsAsHexAndTheAddressCarriesItInTheFragment) {
    ASSERT_TRUE(server);
    EXPECT_EQ(server->Token(), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    EXPECT_EQ(server->PageAddress(),
              "http://127.0.0.1:" + std::to_string(server->Port()) + "/#token=" + server->Token());

    FakeCrypto broken(true);
    auto failed = shell::loopback::Server::Start(bridge, broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().Message(),
              "create the access token: the random number generator is not available");
}

// The address a browser's command line carries holds a code that the page trades once for the token; a new
// window's code replaces one never traded.
TEST_F(LoopbackTest, ALaunchCodeIsTradedForTheTokenOnlyOnceAndOnlyTheNewest) {
    ASSERT_TRUE(server);
    std::string const prefix = "http://127.0.0.1:" + std::to_string(server->Port()) + "/#launch=";
    auto codeOf = [&](core::Result<std::string> const& address) {
        EXPECT_TRUE(address && address->starts_with(prefix));
        return address ? address->substr(prefix.size()) : std::string();
    };
    std::string const replaced = codeOf(server->LaunchAddress());
    std::string const code = codeOf(server->LaunchAddress());
    ASSERT_EQ(code.size(), 64u);
    EXPECT_NE(code, replaced);
    EXPECT_NE(code, server->Token());
    auto trade = [&](std::string const& given, std::string const& method = "POST") {
        httplib::Client client("127.0.0.1", server->Port());
        httplib::Headers const headers{{"X-Kelmira-Launch", given}, {"Origin", OwnOrigin()}};
        auto answer = method == "POST" ? client.Post("/session", headers, "", "text/plain")
                                       : client.Get("/session", headers);
        return answer ? answer->status : -1;
    };
    EXPECT_EQ(trade(replaced), 403);
    EXPECT_EQ(trade(code, "GET"), 405);
    EXPECT_EQ(trade(""), 403);

    httplib::Client client("127.0.0.1", server->Port());
    auto traded = client.Post("/session", {{"X-Kelmira-Launch", code}}, "", "text/plain");
    ASSERT_TRUE(traded);
    EXPECT_EQ(traded->status, 200);
    EXPECT_EQ(traded->body, R"({"token":")" + server->Token() + R"("})");
    EXPECT_EQ(traded->get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(trade(code), 403); // spent

    std::uint64_t const loads = server->PageLoads();
    EXPECT_TRUE(client.Get("/"));
    EXPECT_TRUE(client.Get("/assets/missing.js"));
    EXPECT_EQ(server->PageLoads(), loads + 1);
}

TEST_F(LoopbackTest, ACallWithTheTokenFromOurOwnPageIsAnswered) {
    ASSERT_TRUE(server);
    std::string const port = std::to_string(server->Port());
    httplib::Headers const allowed[] = {
        {{"Authorization", Bearer()}},
        {{"Authorization", Bearer()}, {"Origin", OwnOrigin()}},
        {{"Authorization", Bearer()}, {"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}},
    };
    for (auto const& headers : allowed) {
        auto answer = PostCall(headers, kEchoCall);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200);
        EXPECT_EQ(answer->body, kEchoAnswer);
        EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(operations.calls, 3);
}

TEST_F(LoopbackTest, ACallWithoutTheRightTokenHostOrOriginIsRefusedAndRunsNothing) {
    ASSERT_TRUE(server);
    std::string const port = std::to_string(server->Port());
    std::string wrongToken = Bearer();
    wrongToken.back() = wrongToken.back() == '0' ? '1' : '0';
    struct Case {
        char const* what;
        httplib::Headers headers;
    };
    Case const cases[] = {
        {"no token", {}},
        {"a wrong token", {{"Authorization", wrongToken}}},
        {"the token without its scheme", {{"Authorization", server->Token()}}},
        {"the token with a prefix", {{"Authorization", "Bearer " + Bearer()}}},
        {"a truncated token", {{"Authorization", Bearer().substr(0, Bearer().size() - 1)}}},
        {"the token twice", {{"Authorization", Bearer()}, {"Authorization", Bearer()}}},
        {"a foreign Host", {{"Authorization", Bearer()}, {"Host", "kelmira.example:" + port}}},
        {"another port in Host",
         {{"Authorization", Bearer()}, {"Host", "127.0.0.1:" + std::to_string(server->Port() + 1)}}},
        {"Host without the port", {{"Authorization", Bearer()}, {"Host", "127.0.0.1"}}},
        {"a foreign Origin", {{"Authorization", Bearer()}, {"Origin", "http://kelmira.example"}}},
        {"an opaque Origin", {{"Authorization", Bearer()}, {"Origin", "null"}}},
        {"another scheme in Origin", {{"Authorization", Bearer()}, {"Origin", "https://127.0.0.1:" + port}}},
        {"another port in Origin", {{"Authorization", Bearer()}, {"Origin", "http://127.0.0.1:1"}}},
    };
    for (Case const& c : cases) {
        auto answer = PostCall(c.headers, kEchoCall);
        ASSERT_TRUE(answer) << c.what << ": " << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 403) << c.what;
        EXPECT_EQ(answer->body.find("ok"), std::string::npos) << c.what;
    }

    httplib::Client client("127.0.0.1", server->Port());
    auto events = client.Get("/events", httplib::Headers{{"Authorization", wrongToken}});
    ASSERT_TRUE(events);
    EXPECT_EQ(events->status, 403);
    EXPECT_EQ(operations.calls, 0);
}

TEST_F(LoopbackTest, ThePageIsServedWithoutTokenButOnlyUnderOurOwnName) {
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->Port());
    shell::Resource const* index = shell::LookupResource("/");
    ASSERT_NE(index, nullptr);

    auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page->body,
              std::string(reinterpret_cast<char const*>(index->bytes.data()), index->bytes.size()));

    // A route of the page reloaded in the browser is the page; a missing file is not.
    auto route = client.Get("/settings/general");
    ASSERT_TRUE(route);
    EXPECT_EQ(route->status, 200);
    EXPECT_EQ(route->body, page->body);
    auto missing = client.Get("/assets/missing.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto rebound =
        client.Get("/", httplib::Headers{{"Host", "attacker.example:" + std::to_string(server->Port())}});
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    auto framed = client.Get("/", httplib::Headers{{"Origin", "http://attacker.example"}});
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->status, 403);

    auto posted = client.Post("/", "x", "text/plain");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 405);
    auto getCall = client.Get("/rpc", httplib::Headers{{"Authorization", Bearer()}});
    ASSERT_TRUE(getCall);
    EXPECT_EQ(getCall->status, 405);
}

TEST_F(LoopbackTest, ABodyOverTheLimitIsRefusedUnread) {
    ASSERT_TRUE(server);
    std::string body(shell::loopback::kMaxBodyBytes + 1, ' ');
    body.replace(0, sizeof(kEchoCall) - 1, kEchoCall);
    auto answer = PostCall({{"Authorization", Bearer()}}, body);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(operations.calls, 0);
}

// Reads one event stream on a thread of its own until it has seen `frames` data frames.
class Subscription {
public:
    Subscription(int port, std::string bearer, int frames)
        : m_thread([this, port, bearer = std::move(bearer), frames] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(120s);
            auto result = client.Get("/events", httplib::Headers{{"Authorization", bearer}},
                                     [&](char const* data, std::size_t length) {
                                         std::lock_guard lock(m_mutex);
                                         m_text.append(data, length);
                                         m_changed.notify_all();
                                         return Count("data: ") < frames;
                                     });
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_status = result ? result->status : -1;
            m_changed.notify_all();
        }) {}

    ~Subscription() { m_thread.join(); }

    // Waits for the server's first frame, sent once the subscription is in place.
    bool WaitConnected() {
        return WaitFor([&] { return Count(": connected") > 0 || m_ended; }) && !m_ended;
    }
    bool WaitEnded() {
        return WaitFor([&] { return m_ended; });
    }
    std::string Text() {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    // m_mutex held.
    int Count(std::string_view what) const {
        int count = 0;
        for (std::size_t at = m_text.find(what); at != std::string::npos; at = m_text.find(what, at + 1))
            ++count;
        return count;
    }
    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, predicate);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_text;
    bool m_ended = false;
    int m_status = 0;
    std::thread m_thread;
};

TEST_F(LoopbackTest, AnEmittedEventReachesEverySubscriberInOrder) {
    ASSERT_TRUE(server);
    server->OnSubscribersChanged([this](std::size_t count) {
        std::lock_guard lock(countMutex);
        subscribers = count;
        countChanged.notify_all();
    });

    Subscription first(server->Port(), Bearer(), 2);
    Subscription second(server->Port(), Bearer(), 2);
    ASSERT_TRUE(first.WaitConnected());
    ASSERT_TRUE(second.WaitConnected());
    {
        std::unique_lock lock(countMutex);
        EXPECT_TRUE(countChanged.wait_for(lock, 60s, [&] { return subscribers == 2; }));
    }

    core::Json progress = core::Json::object();
    progress["packageId"] = "Valve.Steam";
    progress["percent"] = 50;
    server->Emit("update:progress", progress);
    server->Emit("update:progress", core::Json("done"));
    ASSERT_TRUE(first.WaitEnded());
    ASSERT_TRUE(second.WaitEnded());
    std::string const expected =
        ": connected\n\n"
        "data: {\"event\":\"update:progress\",\"data\":{\"packageId\":\"Valve.Steam\","
        "\"percent\":50}}\n\n"
        "data: {\"event\":\"update:progress\",\"data\":\"done\"}\n\n";
    EXPECT_EQ(first.Text(), expected);
    EXPECT_EQ(second.Text(), expected);
}

TEST_F(LoopbackTest, StopEndsOpenEventStreams) {
    ASSERT_TRUE(server);
    Subscription open(server->Port(), Bearer(), 1);
    ASSERT_TRUE(open.WaitConnected());
    server->Stop();
    EXPECT_TRUE(open.WaitEnded());
    server->Wait();
}

TEST_F(LoopbackTest, SeveralCallsRunAtTheSameTime) {
    ASSERT_TRUE(server);
    constexpr int kCalls = 4;
    std::vector<std::future<std::string>> answers;
    for (int i = 0; i < kCalls; ++i) {
        answers.push_back(std::async(std::launch::async, [&, i] {
            std::string const call = R"({"id":)" + std::to_string(i) + R"(,"method":"Meet","params":[)" +
                                     std::to_string(kCalls) + "]}";
            auto answer = PostCall({{"Authorization", Bearer()}}, call);
            return answer ? answer->body : httplib::to_string(answer.error());
        }));
    }
    for (int i = 0; i < kCalls; ++i)
        EXPECT_EQ(answers[i].get(), R"({"id":)" + std::to_string(i) + R"(,"ok":true,"result":true})");
}

} // namespace
