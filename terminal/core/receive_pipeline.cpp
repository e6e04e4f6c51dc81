/*
 * Routes received bytes to the screen. terminalData runs them through a SequenceRecogniser whose
 * sink passes plain text to ZMODEM detection, an optional capture string and the screen state, and
 * passes recognised capabilities to ScreenState::carryOut. rawData skips recognition and stores
 * the bytes as dumb characters. Each call holds the pipeline's mutex for its whole length. The
 * screen is held through lockAfterWaiters for the entire feed, so the replies returned come from
 * that batch alone.
 */
#include "receive_pipeline.h"

namespace terminal {

class ReceivePipeline::Sink : public RecogniserSink {
public:
    Sink(ReceivePipeline& pipeline, ScreenState& state, std::string* captured)
        : pipeline_(pipeline), state_(state), captured_(captured) {}
    void text(const uint8_t* data, size_t length) override {
        pipeline_.detect(data, length);
        if (captured_)
            captured_->append(reinterpret_cast<const char*>(data), length);
        state_.PutTerminalChars(data, length);
    }
    // Recognised sequences are neither scanned nor captured.
    void capability(const CapabilityEvent& event) override { state_.carryOut(event); }

private:
    ReceivePipeline& pipeline_;
    ScreenState& state_;
    std::string* captured_;
};

ReceivePipeline::ReceivePipeline(std::shared_ptr<ScreenModel> model) : model_(std::move(model)) {}

void ReceivePipeline::setCapture(std::shared_ptr<CaptureSink> capture) {
    std::lock_guard lock(mutex_);
    capture_ = std::move(capture);
}

void ReceivePipeline::detect(const uint8_t* data, size_t length) {
    if (autoDownload_) {
        // onHeader_ runs once per header found in this run of text, and not at all when no
        // callback is set.
        const ZmodemDetection found = detector_.ZmodemDetect(data, length);
        for (int i = 0; i < found.headers && onHeader_; ++i)
            onHeader_();
    }
}

std::string ReceivePipeline::terminalData(SequenceRecogniser& recogniser, const uint8_t* data,
                                          size_t length) {
    std::lock_guard lock(mutex_);
    // Capture is decided once per call, so text is either gathered into the local string for the
    // whole feed or not at all.
    const bool capturing = capture_ && capture_->capturing();
    std::string captured;
    std::string replies;
    {
        auto state = model_->lockAfterWaiters();
        Sink sink(*this, *state, capturing ? &captured : nullptr);
        recogniser.feed(data, length, sink);
        // Replies are taken while the screen is still locked, so answers such as a cursor position
        // report leave with the call that caused them.
        replies = state->takeReplies();
    }
    // The file is written outside the screen's lock, so a slow disk never holds up the painting.
    if (!captured.empty())
        capture_->write(reinterpret_cast<const uint8_t*>(captured.data()), captured.size());
    return replies;
}

void ReceivePipeline::rawData(const uint8_t* data, size_t length) {
    std::lock_guard lock(mutex_);
    detect(data, length);
    if (capture_)
        capture_->write(data, length);
    model_->lockAfterWaiters()->PutDumbChars(data, length);
}

void ReceivePipeline::ResetZmodemDetect() {
    std::lock_guard lock(mutex_);
    detector_.ResetZmodemDetect();
}

} // namespace terminal
