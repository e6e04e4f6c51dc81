// The next read of a flooding line, made on a thread of its own while the reader works through what
// the last read brought. A pty hands its bytes on a few kilobytes at a time and only refills once
// they have been read, so a reader that read only between its own work left the line standing still
// for as long as that work took. One read at a time, started and taken by the reader alone: the reads
// stay in order and nothing is read while the reader does not expect it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace halvic {

class ReadAhead {
public:
    // read(buffer, size): one read of the port; what it brought, or a negative code.
    using Read = std::function<int(uint8_t* buffer, int size)>;

    explicit ReadAhead(Read read);
    // Waits for a read still running.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts one read into buffer; the buffer is the read's until take().
    void start(uint8_t* buffer, int size);
    // A started read not yet taken.
    bool pending() const { return pending_; }
    // The started read's result, once it has ended.
    int take();

private:
    void run();

    Read read_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_; // started with the first read
    uint8_t* buffer_ = nullptr;
    int size_ = 0;
    int result_ = 0;
    bool requested_ = false;
    bool done_ = false;
    bool quit_ = false;
    bool pending_ = false; // the reader's own
};

} // namespace halvic
