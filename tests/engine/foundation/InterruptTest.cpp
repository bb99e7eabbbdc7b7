/*
 * Tests the per-thread interrupt registry behind the library's interrupt callback. Entries pair a
 * thread id with a check function, an object and an argument; Check asks only the first entry for
 * that thread. TInterruptScope registers a check for the calling thread while it lives, and
 * InstallInterruptCB wires the global callback into a format context so a blocking open can be
 * ended from another thread.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/ErrorTexts.h"
#include "engine/InterruptCB.h"
#include "engine/loading/LibraryLoader.h"

extern "C" {
#include <libavformat/avformat.h>
}

using namespace engine;

namespace {

// Ignores the object and answers with the bool that arg points at.
bool Answer(void* object, void* arg) {
    return *static_cast<bool*>(arg);
}
// Reads the atomic flag passed as the object, so another thread can change the answer.
bool Flag(void* object, void* arg) {
    return static_cast<std::atomic<bool>*>(object)->load();
}

// Binds to port 0 to learn a free loopback port, then closes the socket and returns the number.
int FreeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

TEST(InterruptRegistry, TheFirstEntryOfAThreadDecides) {
    TInterruptCB reg;
    bool yes = true, no = false;
    int a = 0, b = 0;
    EXPECT_FALSE(reg.Check(7));  // no entry
    // For thread 7 the no-answer entry is added first, so it decides even though later entries
    // answer yes.
    reg.Add(7, &Answer, &a, &no);
    reg.Add(7, &Answer, &b, &yes);
    reg.Add(8, &Answer, &a, &yes);
    reg.Add(7, &Answer, &a, &yes);  // same thread, code and object: not added again
    EXPECT_EQ(reg.Count(), 3u);
    EXPECT_FALSE(reg.Check(7));
    EXPECT_TRUE(reg.Check(8));
    // Removing a's entry for thread 7 leaves b's yes entry first; thread 8's entry for a is
    // untouched.
    reg.Remove(7, &Answer, &a);
    EXPECT_TRUE(reg.Check(7));   // b's entry is first now
    reg.Remove(7, &Answer, &a);  // nothing left to remove for a
    EXPECT_EQ(reg.Count(), 2u);
    reg.Clear();
    EXPECT_FALSE(reg.Check(8));
}

TEST(InterruptRegistry, ScopesRegisterForTheCallingThreadOnly) {
    std::atomic<bool> stop{true};
    {
        TInterruptScope scope(&Flag, &stop);
        // The scope registered the stop flag for this thread only, so the callback returns 1 here
        // and 0 on a fresh thread.
        EXPECT_EQ(InterruptCallback(nullptr), 1);
        int otherThreadAnswer = -1;
        std::thread([&] { otherThreadAnswer = InterruptCallback(nullptr); }).join();
        EXPECT_EQ(otherThreadAnswer, 0);
    }
    EXPECT_EQ(InterruptCallback(nullptr), 0);
}

// A blocking open (a listening socket nobody connects to) ends once the thread's check says stop.
TEST(InterruptRegistry, AbortsABlockingOpen) {
    ASSERT_TRUE(LoadAVLib("lib"));
    avformat_network_init();
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
    });
    const auto started = std::chrono::steady_clock::now();
    AVFormatContext* ctx = avformat_alloc_context();
    InstallInterruptCB(ctx);
    int ret;
    {
        // The scope must wrap the open on this thread, since the registry answers per thread.
        TInterruptScope scope(&Flag, &stop);
        const std::string url = "tcp://127.0.0.1:" + std::to_string(FreeTcpPort()) + "?listen=1";
        ret = avformat_open_input(&ctx, url.c_str(), nullptr, nullptr);
    }
    stopper.join();
    // After the stopper sets the flag at about 300 ms, the listening open must end with
    // AVERROR_EXIT rather than waiting for a connection.
    EXPECT_EQ(ret, AVERROR_EXIT);
    EXPECT_EQ(FFErrorText(ret), "Immediate exit requested");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    // A failed open frees the context itself, so it is closed only on success.
    if (ret >= 0) avformat_close_input(&ctx);
}
