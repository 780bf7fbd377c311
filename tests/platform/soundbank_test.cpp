// The Linux sound bank: NOCTIL_SOUNDBANK names the file; anything but a regular file is no bank,
// and never a wait (a FIFO once blocked the show after its window opened).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

class SoundBankFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/noctil-bank-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        unsetenv("NOCTIL_SOUNDBANK");
        for (const char* name : {"/bank.dls", "/fifo"}) std::remove((dir_ + name).c_str());
        rmdir(dir_.c_str());
    }
    // The bank at `path`, or nullptr; *size as the call left it.
    uint8_t* read(const std::string& path, uint32_t* size) {
        setenv("NOCTIL_SOUNDBANK", path.c_str(), 1);
        return platformReadSoundBank(size);
    }
    std::string dir_;
};

TEST_F(SoundBankFile, ARegularFileIsReadWhole) {
    const std::string path = dir_ + "/bank.dls";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const unsigned char file[] = {'R', 'I', 'F', 'F', 'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(std::fwrite(file, 1, sizeof file, f), sizeof file);
    std::fclose(f);
    uint32_t size = 99;
    uint8_t* bytes = read(path, &size);
    ASSERT_NE(bytes, nullptr);
    ASSERT_EQ(size, 16u);
    EXPECT_EQ(std::memcmp(bytes, file, sizeof file), 0);
    std::free(bytes);
}

TEST_F(SoundBankFile, DirectoriesDevicesAndMissingFilesAreNoBank) {
    for (const std::string& path : {dir_, std::string("/dev/zero"), dir_ + "/missing.dls", std::string()}) {
        uint32_t size = 99;
        EXPECT_EQ(read(path, &size), nullptr) << path;
        EXPECT_EQ(size, 0u) << path;
    }
}

TEST_F(SoundBankFile, AFifoIsNoBankAndDoesNotBlock) {
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // If the read blocks, a writer opened after a generous wait lets it return, so the test
    // fails instead of hanging.
    std::mutex m;
    std::condition_variable cv;
    bool returned = false, blocked = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) return;
        blocked = true;
        lock.unlock();
        const int fd = open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
    });
    uint32_t size = 99;
    uint8_t* bytes = read(fifo, &size);
    {
        std::lock_guard<std::mutex> lock(m);
        returned = true;
    }
    cv.notify_one();
    watchdog.join();
    EXPECT_FALSE(blocked);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    std::free(bytes);
}

}  // namespace
