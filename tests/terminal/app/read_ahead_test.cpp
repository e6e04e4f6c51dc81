// The reads made ahead of a port's reader: taken in the order they were made, none after the reader
// said stop, and the helper stops by itself when the flood eases.
#include "ReadAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

using halvic::ReadAhead;

namespace {

constexpr int More = 4;

// A line whose reads each bring the next of the given sizes, numbering their bytes on from the
// last; a read can be held until the test lets it go.
class ScriptedLine {
public:
    explicit ScriptedLine(std::vector<int> sizes) : sizes_(std::move(sizes)) {}

    int read(uint8_t* buffer, int size) {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        if (next_ >= sizes_.size())
            return 0;
        const int n = std::min(size, sizes_[next_++]);
        for (int i = 0; i < n; ++i)
            buffer[i] = static_cast<uint8_t>(counter_++);
        ++reads_;
        return n;
    }
    void hold(bool on) {
        {
            std::lock_guard lock(mutex_);
            held_ = on;
        }
        changed_.notify_all();
    }
    int reads() {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    void waitUntilStarted(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> sizes_;
    size_t next_ = 0;
    int counter_ = 0;
    int reads_ = 0;
    int started_ = 0;
    bool held_ = false;
};

// What the reader took, byte by byte, until take() said there was nothing more (or a read too many).
std::string takeAll(ReadAhead& ahead) {
    std::string taken;
    ReadAhead::Chunk chunk;
    for (int chunks = 0; chunks < 20 && ahead.take(chunk); ++chunks)
        taken.append(reinterpret_cast<const char*>(chunk.bytes),
                     static_cast<size_t>(std::max(chunk.result, 0)));
    return taken;
}

std::string counted(int from, int count) {
    std::string s;
    for (int i = from; i < from + count; ++i)
        s += static_cast<char>(i);
    return s;
}

TEST(ReadAhead, ReadsGoOnWhileTheyBringMuchAndAreTakenInOrder) {
    // More reads than buffers: the helper waits for the reader to free one.
    ScriptedLine line({8, 8, 8, 8, 8, 8, 8, 2, 8});
    ReadAhead ahead([&](uint8_t* b, int size) { return line.read(b, size); }, 16);
    ahead.run(More);
    // Every read up to the first that brought less than More, and not the one after it.
    EXPECT_EQ(takeAll(ahead), counted(0, 7 * 8 + 2));
    EXPECT_EQ(line.reads(), 8);
}

TEST(ReadAhead, NoReadStartsAfterStopAndTheOneRunningIsTaken) {
    ScriptedLine line({8, 8, 8, 8, 8, 8});
    ReadAhead ahead([&](uint8_t* b, int size) { return line.read(b, size); }, 16);
    line.hold(true);
    ahead.run(More);
    // The reader stops the helper while its first read is running.
    line.waitUntilStarted(1);
    ahead.stop();
    line.hold(false);
    // That read is taken; no other was made, the rest is left on the line.
    EXPECT_EQ(takeAll(ahead), counted(0, 8));
    EXPECT_EQ(line.reads(), 1);
    ReadAhead::Chunk chunk;
    EXPECT_FALSE(ahead.take(chunk));
}

TEST(ReadAhead, WithoutRunNothingIsRead) {
    ScriptedLine line({8});
    ReadAhead ahead([&](uint8_t* b, int size) { return line.read(b, size); }, 16);
    ReadAhead::Chunk chunk;
    EXPECT_FALSE(ahead.take(chunk));
    EXPECT_EQ(line.reads(), 0);
}

} // namespace
