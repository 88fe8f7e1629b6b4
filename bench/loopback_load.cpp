// Load on the loopback server: N callers of a cheap operation for a fixed time, first alone, then with a
// hostile program's connections open beside them (slow senders that drip a request head, idle
// connections, and a loop of refused Range requests). Prints calls per second and the latencies' 50th and
// 99th percentiles for both runs; asserts nothing.
//   loopback_load [callers] [seconds]
#include "operations/registry.h"
#include "platform/crypto.h"
#include "shell/bridge.h"
#include "shell/loopback/server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class BenchCrypto : public platform::ICrypto {
public:
    platform::Result<void> RandomBytes(std::span<std::uint8_t> bytes) override {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
        return {};
    }
    platform::Sha256Digest Sha256(std::string_view /*bytes*/) override { return {}; }
    std::unique_ptr<platform::ISha256> NewSha256() override { return nullptr; }
};

struct Operations {
    core::Result<std::string> Echo(std::string text) { return text; }
};

struct Figures {
    double callsPerSecond = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    std::size_t failures = 0;
};

Figures Load(shell::loopback::Server const& server, int callers, std::chrono::seconds duration) {
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(callers));
    std::atomic<std::size_t> failures{0};
    auto const end = Clock::now() + duration;
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", server.Port());
            client.set_keep_alive(true);
            httplib::Headers const headers{{"Authorization", "Bearer " + server.Token()}};
            std::string const body = R"({"id":1,"method":"Echo","params":["ping"]})";
            while (Clock::now() < end) {
                auto const start = Clock::now();
                auto answer = client.Post("/rpc", headers, body, "application/json");
                auto const took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!answer || answer->status != 200)
                    ++failures;
                else
                    latencies[static_cast<std::size_t>(i)].push_back(took);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<double> all;
    for (auto const& some : latencies)
        all.insert(all.end(), some.begin(), some.end());
    std::sort(all.begin(), all.end());
    Figures figures;
    figures.failures = failures;
    if (!all.empty()) {
        figures.callsPerSecond = static_cast<double>(all.size()) / static_cast<double>(duration.count());
        figures.p50Ms = all[all.size() / 2];
        figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return figures;
}

socket_t Connect(int port) {
    socket_t const sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return sock;
}

void Send(socket_t sock, std::string_view bytes) {
    send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// A hostile program's connections until `stop`: slow senders re-opened as they are dropped, idle
// connections, and Range requests in a loop.
void Hostile(int port, std::atomic<bool> const& stop) {
    std::string const head = "POST /rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    std::vector<socket_t> slow;
    for (int i = 0; i < 32; ++i)
        slow.push_back(Connect(port));
    std::vector<socket_t> idle;
    for (int i = 0; i < 8; ++i)
        idle.push_back(Connect(port));
    std::thread ranges([&] {
        std::string request =
            "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nRange: bytes=0-";
        while (request.size() < 8000)
            request += ",0-";
        request += "\r\n\r\n";
        while (!stop) {
            socket_t const sock = Connect(port);
            Send(sock, request);
            char buffer[512];
            while (recv(sock, buffer, sizeof(buffer), 0) > 0) {
            }
            httplib::detail::close_socket(sock);
        }
    });
    for (std::size_t round = 0; !stop; ++round) {
        for (socket_t& sock : slow) {
            if (send(sock, head.data() + round % head.size(), 1, MSG_NOSIGNAL) <= 0) {
                httplib::detail::close_socket(sock);
                sock = Connect(port);
            }
        }
        std::this_thread::sleep_for(200ms);
    }
    ranges.join();
    for (socket_t sock : slow)
        httplib::detail::close_socket(sock);
    for (socket_t sock : idle)
        httplib::detail::close_socket(sock);
}

void Print(char const* what, Figures const& figures) {
    std::printf("%-34s %9.0f calls/s   p50 %6.3f ms   p99 %6.3f ms   failed %zu\n", what,
                figures.callsPerSecond, figures.p50Ms, figures.p99Ms, figures.failures);
}

} // namespace

int main(int argc, char** argv) {
    int const callers = argc > 1 ? std::atoi(argv[1]) : 4;
    std::chrono::seconds const duration{argc > 2 ? std::atoi(argv[2]) : 10};
    Operations operations;
    operations::Registry registry;
    registry.Bind("Echo", operations, &Operations::Echo, operations::Policy::Free());
    shell::Bridge const bridge(registry);
    BenchCrypto crypto;
    auto started = shell::loopback::Server::Start(bridge, crypto);
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().Message().c_str());
        return 1;
    }
    shell::loopback::Server& server = **started;
    std::printf("%d callers of a cheap operation, %lld s each run, on 127.0.0.1\n", callers,
                static_cast<long long>(duration.count()));
    Print("alone", Load(server, callers, duration));
    std::atomic<bool> stop{false};
    std::thread hostile([&] { Hostile(server.Port(), stop); });
    std::this_thread::sleep_for(500ms);
    Print("beside hostile connections", Load(server, callers, duration));
    stop = true;
    hostile.join();
    server.Stop();
    return 0;
}
