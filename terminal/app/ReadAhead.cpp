#include "ReadAhead.h"

#include <pthread.h>

namespace halvic {

ReadAhead::ReadAhead(Read read) : read_(std::move(read)) {}

ReadAhead::~ReadAhead() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAhead::start(uint8_t* buffer, int size) {
    {
        std::lock_guard lock(mutex_);
        buffer_ = buffer;
        size_ = size;
        requested_ = true;
        done_ = false;
    }
    pending_ = true;
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    else
        changed_.notify_all();
}

int ReadAhead::take() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    done_ = false;
    pending_ = false;
    return result_;
}

void ReadAhead::run() {
    // Named apart from the reader that started it: tools and tests look for the reader by name.
    ::pthread_setname_np(::pthread_self(), "halvic-readahd");
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return requested_ || quit_; });
        // A read once started is finished before quitting: its bytes are the reader's to take.
        if (!requested_)
            return;
        requested_ = false;
        uint8_t* buffer = buffer_;
        const int size = size_;
        lock.unlock();
        const int result = read_(buffer, size);
        lock.lock();
        result_ = result;
        done_ = true;
        changed_.notify_all();
    }
}

} // namespace halvic
