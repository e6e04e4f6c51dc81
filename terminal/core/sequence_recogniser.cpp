/*
 * Splits a byte stream into plain text and capability events by walking the trie held in a
 * TermcapTable. feed() drives the work: bytes pushed back for rereading are consumed before new
 * input. While no sequence is open, takeQuick() hands runs of text and simple sequences straight
 * to the sink; process() walks everything else one byte at a time, collecting the sequence's
 * bytes, parameters and any-character bytes. When a sequence breaks, fail() delivers the longest
 * complete match seen or turns bytes into text, and pushBack() queues the remainder to be read
 * again. Text is buffered and flushed before each event, so the sink sees text and events in input
 * order.
 */
#include "sequence_recogniser.h"

#include <algorithm>
#include <cstring>

namespace terminal {

namespace {

bool isDigit(uint8_t byte) {
    return byte >= '0' && byte <= '9';
}

} // namespace

// A null table is replaced by an empty default one, so the recogniser always has a table to walk.
SequenceRecogniser::SequenceRecogniser(std::shared_ptr<const TermcapTable> table)
    : table_(table ? std::move(table) : std::make_shared<const TermcapTable>()), trie_(table_.get()),
      node_(trie_->root()) {}

// Besides the open sequence, this empties the replay queue, drops buffered text without passing it
// to any sink, and leaves plain-digit mode.
void SequenceRecogniser::reset() {
    resetSequence(false);
    replayPosition_ = replayLength_ = 0;
    textLength_ = 0;
}

// The loop ends only when the replay queue and the input are both used up, so on return all text
// has reached the sink and only an unfinished sequence carries over to the next call.
void SequenceRecogniser::feed(const uint8_t* data, size_t length, RecogniserSink& sink) {
    sink_ = &sink;
    size_t i = 0;
    for (;;) {
        // Replayed bytes come before new input because they preceded it in the stream.
        if (replayPosition_ < replayLength_) {
            process(replay_[replayPosition_++]);
            continue;
        }
        if (i >= length)
            break;
        // The fast path runs only at the root with nothing pending, and never while digits are
        // being reread as plain characters, since quick steps always treat a digit as a parameter
        // wherever one may stand.
        if (pendingLength_ == 0 && !plainDigits_) {
            i += takeQuick(data + i, length - i);
            if (i >= length)
                break;
        }
        process(data[i++]);
    }
    flushText();
    sink_ = nullptr;
}

// Returns how many bytes it consumed; everything consumed is either delivered or left in pending_
// as a partial sequence for process() to continue.
size_t SequenceRecogniser::takeQuick(const uint8_t* data, size_t length) {
    const TermcapTable& trie = *trie_;
    RecogniserSink& sink = *sink_;
    // Text buffered earlier must reach the sink before the runs sent directly below.
    flushText();
    size_t i = 0;
    for (;;) {
        // Outside a sequence, hand whole runs of bytes that start none straight to the sink.
        size_t j = i;
        while (j < length && trie.isPlainAtRoot(data[j]))
            ++j;
        if (j > i) {
            sink.text(data + i, j - i);
            i = j;
        }
        if (i == length || trie.root() == NoNode)
            return i;
        // A sequence starts: its steps are taken while each one only moves it on.
        const size_t limit = i + std::min(length - i, MaxSequence);
        uint8_t head = trie.root();
        CapabilityEvent event;
        int count = 0;
        size_t taken = i;
        bool delivered = false;
        while (taken < limit) {
            // One step: a character, or a parameter's digits with the character after them.
            size_t at = taken;
            uint8_t step = trie.quickStep(head, data[at++]);
            if (step == QuickParameter) {
                // For digits '1' and '2' followed by a character, value becomes 1 and then 12, and
                // that character is stepped from the node after the parameter.
                int32_t value = data[taken] - '0';
                for (int digits = 1; at < limit && isDigit(data[at]) && digits < MaxDigits; ++digits)
                    value = value * 10 + (data[at++] - '0');
                // Breaking here leaves taken before the digits, so process() handles an overlong
                // number, a full parameter list or input that ends mid-number itself.
                if (at == limit || isDigit(data[at]) || count == CapabilityEvent::MaxParameters)
                    break;
                step = trie.quickStep(trie.quickAfterParameter(head), data[at++]);
                if (step == NoNode)
                    break;
                event.parameters[count++] = value;
            }
            if (step == NoNode)
                break;
            taken = at;
            // Steps at or above QuickEnd name a leaf with a capability, offset by QuickEnd.
            if (step >= QuickEnd) {
                const TrieNode& leaf = trie.node(static_cast<uint8_t>(step - QuickEnd));
                event.capability = leaf.capability;
                event.flags = leaf.capabilityFlags;
                event.parameterCount = count;
                sink.capability(event);
                delivered = true;
                break;
            }
            head = step;
        }
        // Quick steps never pass a node that holds a capability or an any-character node, so there
        // is no remembered match or any-character byte to set up; only the node, the bytes and the
        // parameters are handed on.
        if (!delivered) {
            // process() goes on from here, in the state it would have reached itself.
            const size_t n = taken - i;
            if (n > 0) {
                std::memcpy(pending_.data(), data + i, n);
                pendingLength_ = n;
                node_ = head;
                std::copy_n(event.parameters.begin(), count, parameters_.begin());
                parameterCount_ = count;
                // parameterTaken_ lets fail() retry with digits as plain characters, as it would
                // after process() had taken the parameter.
                parameterTaken_ = count > 0;
            }
            return taken;
        }
        i = taken;
    }
}

void SequenceRecogniser::process(uint8_t byte) {
    // A full pending buffer is emptied as text before the new byte, which then starts a fresh
    // sequence at the root.
    if (pendingLength_ == MaxSequence)
        abandon();
    pending_[pendingLength_++] = byte;
    const bool digit = isDigit(byte);
    if (inParameter_) {
        if (digit) {
            // A number longer than MaxDigits turns the whole pending sequence, this digit
            // included, into text.
            if (++digitCount_ > MaxDigits) {
                abandon();
                return;
            }
            digitValue_ = digitValue_ * 10 + (byte - '0');
            return;
        }
        inParameter_ = false;
        if (parameterCount_ == CapabilityEvent::MaxParameters) {
            abandon();
            return;
        }
        parameters_[parameterCount_++] = digitValue_;
        parameterTaken_ = true;
        const TrieNode& parameter = trie_->node(parameterNode_);
        // A capability ending at the parameter is remembered with resumeAt one short, so the byte
        // that ended the number is read again if a longer match fails.
        if (parameter.capability >= 0)
            remember(parameter, pendingLength_ - 1);
        node_ = parameter.child;
        if (node_ == NoNode) {
            fail();
            return;
        }
        // The byte that ended the number is then matched as an ordinary character after the
        // parameter.
        stepCharacter(byte);
        return;
    }
    // Outside plain-digit mode a digit starts a parameter wherever the node allows one, ahead of
    // any literal digit sibling.
    if (digit && !plainDigits_) {
        const uint8_t parameter = trie_->stepParameter(node_);
        if (parameter != NoNode) {
            inParameter_ = true;
            parameterNode_ = parameter;
            digitCount_ = 1;
            digitValue_ = byte - '0';
            return;
        }
    }
    stepCharacter(byte);
}

// A leaf with a capability is delivered at once; an inner node with one is remembered so that a
// later failure can fall back to it.
void SequenceRecogniser::stepCharacter(uint8_t byte) {
    const uint8_t n = trie_->stepCharacter(node_, byte);
    if (n == NoNode) {
        fail();
        return;
    }
    const TrieNode& node = trie_->node(n);
    if (node.kind == NodeKind::AnyCharacter) {
        if (anyCount_ == CapabilityEvent::MaxAnyCharacters) {
            abandon();
            return;
        }
        anyCharacters_[anyCount_++] = byte;
    }
    if (node.child == NoNode) {
        if (node.capability >= 0) {
            deliver(node.capability, node.capabilityFlags, parameterCount_, anyCount_);
            resetSequence(false);
        } else {
            fail();
        }
        return;
    }
    if (node.capability >= 0)
        remember(node, pendingLength_);
    node_ = node.child;
}

// Each call overwrites the last, so the remembered match is always the longest seen so far.
void SequenceRecogniser::remember(const TrieNode& node, size_t resumeAt) {
    remembered_ = {node.capability, node.capabilityFlags, resumeAt, parameterCount_, anyCount_};
}

void SequenceRecogniser::fail() {
    // The bytes to reread are copied out first, because resetSequence() empties pending_ and
    // clears remembered_.
    uint8_t again[MaxSequence];
    if (remembered_.capability >= 0) {
        // The longest complete sequence wins; what followed it is read again as new input.
        const Remembered r = remembered_;
        deliver(r.capability, r.flags, r.parameterCount, r.anyCount);
        const size_t n = pendingLength_ - r.resumeAt;
        std::memcpy(again, pending_.data() + r.resumeAt, n);
        resetSequence(false);
        pushBack(again, n);
        return;
    }
    if (parameterTaken_) {
        // Once more from the first byte, with the digits taken as plain characters.
        const size_t n = pendingLength_;
        std::memcpy(again, pending_.data(), n);
        // plainDigits_ stays set until the next reset, so parameterTaken_ cannot be set again and
        // this retry happens at most once per sequence.
        resetSequence(true);
        pushBack(again, n);
        return;
    }
    // The bytes before the one that broke the sequence are text; that byte may start a new sequence.
    const size_t n = pendingLength_;
    // With three pending bytes, the first two become text and the third is replayed; a single byte
    // that failed at the root becomes text itself, so it is not replayed forever.
    if (n > 1) {
        addText(pending_.data(), n - 1);
        again[0] = pending_[n - 1];
        resetSequence(false);
        pushBack(again, 1);
    } else {
        addText(pending_.data(), n);
        resetSequence(false);
    }
}

void SequenceRecogniser::abandon() {
    addText(pending_.data(), pendingLength_);
    resetSequence(false);
}

void SequenceRecogniser::deliver(int capability, uint8_t flags, int parameterCount, int anyCount) {
    // Flushing first keeps text ahead of the event it preceded.
    flushText();
    CapabilityEvent event;
    event.capability = capability;
    event.flags = flags;
    event.parameterCount = parameterCount;
    for (int i = 0; i < parameterCount; ++i)
        event.parameters[i] = parameters_[i];
    event.anyCount = anyCount;
    for (int i = 0; i < anyCount; ++i)
        event.anyCharacters[i] = anyCharacters_[i];
    sink_->capability(event);
}

// plainDigits_ is the only state carried in; everything else returns to the root.
void SequenceRecogniser::resetSequence(bool plainDigits) {
    node_ = trie_->root();
    pendingLength_ = 0;
    inParameter_ = false;
    parameterNode_ = NoNode;
    digitCount_ = digitValue_ = 0;
    parameterCount_ = 0;
    anyCount_ = 0;
    remembered_ = {};
    parameterTaken_ = false;
    plainDigits_ = plainDigits;
}

// Pushed bytes go in front of the unread replay bytes, which followed them in the stream: into the
// free room before replayPosition_ when it is large enough, otherwise by shifting the rest right.
void SequenceRecogniser::pushBack(const uint8_t* bytes, size_t length) {
    if (replayPosition_ == replayLength_)
        replayPosition_ = replayLength_ = 0;
    if (length <= replayPosition_) {
        replayPosition_ -= length;
        std::memcpy(replay_.data() + replayPosition_, bytes, length);
        return;
    }
    const size_t rest = replayLength_ - replayPosition_;
    if (length + rest > replay_.size()) {
        // Cannot happen (the bytes read again are always a part of earlier ones), but never overrun.
        addText(bytes, length);
        return;
    }
    std::memmove(replay_.data() + length, replay_.data() + replayPosition_, rest);
    std::memcpy(replay_.data(), bytes, length);
    replayPosition_ = 0;
    replayLength_ = length + rest;
}

void SequenceRecogniser::addText(const uint8_t* bytes, size_t length) {
    // The buffer is handed to the sink before it would overflow.
    if (textLength_ + length > text_.size())
        flushText();
    std::memcpy(text_.data() + textLength_, bytes, length);
    textLength_ += length;
}

void SequenceRecogniser::flushText() {
    // Without a sink, outside feed(), text stays buffered until the next feed() flushes it or
    // reset() drops it.
    if (textLength_ > 0 && sink_) {
        sink_->text(text_.data(), textLength_);
        textLength_ = 0;
    }
}

} // namespace terminal
