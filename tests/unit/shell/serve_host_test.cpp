// The host of --serve: what the page sees when it asks for a dialog without a window, and quitting through
// the close guard.
#include "operations/registry.h"
#include "shell/bridge.h"
#include "shell/loopback/server.h"
#include "shell/serve_host.h"

#include <cstdint>
#include <httplib.h>

#include <gtest/gtest.h>

namespace {

class CountingCrypto : public platform::ICrypto {
public:
    platform::Result<void> RandomBytes(std::span<std::uint8_t> bytes) override {
        for (std::uint8_t& byte : bytes)
            byte = m_next++;
        return {};
    }
    platform::Sha256Digest Sha256(std::string_view /*bytes*/) override { return {}; }
    std::unique_ptr<platform::ISha256> NewSha256() override { return nullptr; }

private:
    std::uint8_t m_next = 0;
};

class ServeHostTest : public ::testing::Test {
protected:
    ServeHostTest() {
        auto started = shell::loopback::Server::Start(bridge, crypto);
        if (!started)
            ADD_FAILURE() << started.error().Message();
        else
            server = std::move(*started);
    }

    CountingCrypto crypto;
    operations::Registry registry;
    shell::Bridge bridge{registry};
    std::unique_ptr<shell::loopback::Server> server;
};

TEST_F(ServeHostTest, FileDialogsAndTheClipboardFailWithASentenceThePageShows) {
    ASSERT_TRUE(server);
    shell::ServeHost host(*server, [] { return false; });
    app::FileFilter const csv{"CSV files", "*.csv"};

    auto opened = host.OpenFileDialog("Import frame times", csv);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().Message(), "dialogs need the desktop window");
    auto saved = host.SaveFileDialog("Export recovery", "recovery.reg", csv);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().Message(), "dialogs need the desktop window");
    auto copied = host.SetClipboardText("C:\\Users\\Ann");
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().Message(), "the clipboard needs the desktop window");
}

TEST_F(ServeHostTest, QuitStopsTheServerOnlyWhenTheCloseGuardAgrees) {
    ASSERT_TRUE(server);
    bool keepOpen = true;
    int asked = 0;
    shell::ServeHost host(*server, [&] {
        ++asked;
        return keepOpen;
    });

    host.Quit();
    EXPECT_EQ(asked, 1);
    httplib::Client client("127.0.0.1", server->Port());
    auto stillServing = client.Get("/");
    ASSERT_TRUE(stillServing);
    EXPECT_EQ(stillServing->status, 200);

    keepOpen = false;
    host.Quit();
    EXPECT_EQ(asked, 2);
    server->Wait(); // returns only once the server has stopped
}

} // namespace
