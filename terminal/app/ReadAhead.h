// Reads of a flooding line made on a thread of their own while the reader works through what came
// before. A pty hands its bytes on a few kilobytes at a time and only refills once they have been
// read, so a reader that read only between its own work left the line standing still for as long as
// that work took. Reads made ahead are taken by the reader in the order they were made, and none is
// started once the reader has called stop(): nothing is read that the reader does not take.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace halvic {

class ReadAhead {
public:
    // read(buffer, size): one read of the port; what it brought, or a negative code.
    using Read = std::function<int(uint8_t* buffer, int size)>;
    // How many reads may wait to be taken; one more buffer is the reader's while it works.
    static constexpr int Depth = 3;

    // Reads of up to `size` bytes each.
    ReadAhead(Read read, int size);
    // Waits for a read still running.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Reads ahead from now on, one read after another while each brings at least `more` bytes and a
    // buffer is free.
    void run(int more);
    // No read starts after the one in progress.
    void stop();

    struct Chunk {
        const uint8_t* bytes = nullptr; // the reader's until its next take()
        int result = 0;                 // bytes brought, or a negative code
    };
    // The oldest read made ahead, once it has ended; false when none was made or is running.
    bool take(Chunk& chunk);

private:
    struct Done {
        int buffer;
        int result;
    };
    void work();

    Read read_;
    const int size_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_; // started with the first run()
    std::vector<std::vector<uint8_t>> buffers_;
    std::vector<int> free_;
    std::deque<Done> done_;
    int taken_ = -1; // the buffer the reader works on
    int more_ = 0;
    bool running_ = false;
    bool reading_ = false;
    bool quit_ = false;
};

} // namespace halvic
