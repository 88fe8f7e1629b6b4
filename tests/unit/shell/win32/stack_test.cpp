// The Windows build's threads, the server's among them, get the 8 MiB stack the program is linked with.
#include <windows.h>

#include <thread>

#include <gtest/gtest.h>

namespace {

ULONG_PTR StackBytes() {
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    GetCurrentThreadStackLimits(&low, &high);
    return high - low;
}

TEST(WindowsStack, TheMainThreadAndEveryStdThreadHaveEightMebibytes) {
    EXPECT_GE(StackBytes(), 8u * 1024 * 1024);
    ULONG_PTR onThread = 0;
    std::thread([&] { onThread = StackBytes(); }).join();
    EXPECT_GE(onThread, 8u * 1024 * 1024);
}

} // namespace
