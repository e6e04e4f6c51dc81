// The recogniser takes most sequences, and the screen most text, a run at a time; these random streams
// check both against the byte-at-a-time rule they replaced, kept here as the reference: the same
// events and the same unfinished sequence after every read, and the same screen, however the stream is
// cut into reads. Streams are random walks through each description's own trie (sequences whole, cut
// short, with a digit or a parameter too many, with a byte that breaks them), text and any bytes.
#include "test_support.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using terminal::CapabilityEvent;
using terminal::NodeKind;
using terminal::NoNode;
using terminal::RecogniserSink;
using terminal::SequenceRecogniser;
using terminal::TermcapTable;
using terminal::TrieNode;

// The recogniser one byte at a time, walking the trie's sibling lists itself.
class ByteAtATimeRecogniser {
public:
    // restart(false) puts the walk at the root with nothing pending; without it node_ would stay
    // NoNode and the first byte could never match.
    explicit ByteAtATimeRecogniser(std::shared_ptr<const TermcapTable> table) : table_(std::move(table)) {
        restart(false);
    }

    // Each input byte is stepped, then every byte that fail() handed back is stepped before the
    // next input byte. So a sequence that breaks is settled in stream order. A replayed byte may
    // itself fail and push more bytes back, and the inner loop runs until none are left. sink_ is
    // kept so that step and everything it calls can deliver.
    void feed(std::string_view bytes, RecogniserSink& sink) {
        sink_ = &sink;
        for (const char c : bytes) {
            step(static_cast<uint8_t>(c));
            while (!replay_.empty()) {
                const auto b = static_cast<uint8_t>(replay_.front());
                replay_.erase(0, 1);
                step(b);
            }
        }
    }
    // The bytes of the unfinished sequence held after the last read; the test compares this with
    // the recogniser's own count.
    size_t pendingLength() const { return pending_.size(); }

private:
    // The longest complete sequence seen so far in the current attempt; capability -1 means none.
    // resumeAt is the offset in pending_ where the bytes after it begin. The two counts say how
    // many of the parameters and any-characters gathered so far belong to it.
    struct Remembered {
        int capability = -1;
        uint8_t flags = 0;
        size_t resumeAt = 0;
        size_t parameterCount = 0;
        size_t anyCount = 0;
    };

    // The first of `head` and its siblings that takes `byte`, as a parameter or as a character.
    uint8_t find(uint8_t head, uint8_t byte, bool parameter) const {
        // A Parameter node is chosen only when `parameter` is set. An AnyCharacter sibling takes
        // every byte, so when several siblings match, the earliest in the list wins.
        for (uint8_t n = head; n != NoNode; n = table_->node(n).sibling) {
            const TrieNode& node = table_->node(n);
            if (parameter ? node.kind == NodeKind::Parameter
                          : node.kind == NodeKind::AnyCharacter ||
                                (node.kind == NodeKind::Character && node.character == byte))
                return n;
        }
        return NoNode;
    }

    void step(uint8_t byte) {
        // A full pending buffer is flushed as text before the byte is added, so pending_ never
        // grows past MaxSequence.
        if (pending_.size() == SequenceRecogniser::MaxSequence)
            abandon();
        pending_ += static_cast<char>(byte);
        const bool digit = byte >= '0' && byte <= '9';
        // While inside a parameter, each digit extends the value; the first byte that is not a
        // digit ends the parameter and is then matched as a character.
        if (inParameter_) {
            if (digit) {
                // One digit too many abandons the whole attempt, and its bytes become text rather
                // than being replayed.
                if (++digits_ > SequenceRecogniser::MaxDigits)
                    return abandon();
                // Decimal accumulation: reading "12" gives 1, then 1*10+2 = 12.
                value_ = value_ * 10 + (byte - '0');
                return;
            }
            inParameter_ = false;
            // A parameter past MaxParameters abandons the attempt, like a digit too many.
            if (parameters_.size() == CapabilityEvent::MaxParameters)
                return abandon();
            parameters_.push_back(value_);
            parameterTaken_ = true;
            const TrieNode& parameter = table_->node(parameterNode_);
            // A parameter that itself ends a capability is remembered with resumeAt one short of
            // the end, so the byte that closed it is read again if a longer match fails.
            if (parameter.capability >= 0)
                remember(parameter, pending_.size() - 1);
            node_ = parameter.child;
            // With no child after the parameter, the closing byte cannot continue any sequence.
            if (node_ == NoNode)
                return fail();
            return character(byte);
        }
        // Digits try a Parameter sibling first. After a failed attempt that took a parameter,
        // plainDigits_ is set, so the replayed digits go down the character path only.
        const uint8_t parameter = digit && !plainDigits_ ? find(node_, byte, true) : NoNode;
        if (parameter != NoNode) {
            inParameter_ = true;
            parameterNode_ = parameter;
            // The digit that opened the parameter counts as the first digit, and its value is the
            // starting value.
            digits_ = 1;
            value_ = byte - '0';
            return;
        }
        character(byte);
    }

    // Matches one byte as a character at node_ and either delivers a finished sequence, remembers
    // a complete one that may still grow, or moves down to the child list.
    void character(uint8_t byte) {
        const uint8_t n = find(node_, byte, false);
        if (n == NoNode)
            return fail();
        const TrieNode& node = table_->node(n);
        if (node.kind == NodeKind::AnyCharacter) {
            // Any-characters past MaxAnyCharacters abandon the attempt; the byte is recorded only
            // for AnyCharacter nodes.
            if (any_.size() == CapabilityEvent::MaxAnyCharacters)
                return abandon();
            any_.push_back(byte);
        }
        // A leaf is delivered at once and the walk restarts. A leaf without a capability cannot
        // complete anything, so it fails.
        if (node.child == NoNode) {
            if (node.capability < 0)
                return fail();
            deliver(node.capability, node.capabilityFlags, parameters_.size(), any_.size());
            return restart(false);
        }
        // An inner node that completes a capability is remembered with resumeAt after this byte,
        // so a longer sequence can still be tried and can fall back to this one.
        if (node.capability >= 0)
            remember(node, pending_.size());
        node_ = node.child;
    }

    void remember(const TrieNode& node, size_t resumeAt) {
        // The counts freeze how many parameters and any-characters belong to this match;
        // parameters_ and any_ may grow afterwards, and deliver copies only this many.
        remembered_ = {node.capability, node.capabilityFlags, resumeAt, parameters_.size(), any_.size()};
    }

    // Decides what the broken attempt yields and which of its bytes are read again; the bytes to
    // replay are queued ahead of any still waiting.
    void fail() {
        std::string again;
        if (remembered_.capability >= 0) {
            // The longest complete sequence, then what followed it read again.
            const Remembered r = remembered_;
            deliver(r.capability, r.flags, r.parameterCount, r.anyCount);
            // If six bytes are pending and the remembered sequence ended after three, the sequence
            // is delivered and the last three bytes are replayed.
            again = pending_.substr(r.resumeAt);
            restart(false);
        } else if (parameterTaken_) {
            // All again, the digits as characters.
            again = pending_;
            // restart(true) makes the replayed digits plain characters, so the same parameter path
            // is not taken again and the loop ends.
            restart(true);
        } else {
            // Text up to the breaking byte, which is read again; a lone byte is text.
            const size_t keep = pending_.size() > 1 ? 1 : 0;
            text(pending_.substr(0, pending_.size() - keep));
            again = pending_.substr(pending_.size() - keep);
            restart(false);
        }
        // Inserting at the front keeps the replayed bytes ahead of any bytes queued by an earlier
        // failure.
        replay_.insert(0, again);
    }

    // Everything pending goes out as text with nothing replayed, and the next byte starts a new
    // attempt at the root.
    void abandon() {
        text(pending_);
        restart(false);
    }

    void text(const std::string& bytes) {
        // An empty slice, such as the kept part of fail's third case when only one byte was
        // pending, produces no text event.
        if (!bytes.empty())
            sink_->text(termtest::bytes(bytes), bytes.size());
    }

    void deliver(int capability, uint8_t flags, size_t parameterCount, size_t anyCount) {
        CapabilityEvent event;
        event.capability = capability;
        event.flags = flags;
        event.parameterCount = static_cast<int>(parameterCount);
        // copy_n takes the first parameterCount values, which are the ones gathered up to a
        // remembered match.
        std::copy_n(parameters_.begin(), parameterCount, event.parameters.begin());
        event.anyCount = static_cast<int>(anyCount);
        std::copy_n(any_.begin(), anyCount, event.anyCharacters.begin());
        sink_->capability(event);
    }

    // Clears every per-attempt field. plainDigits says whether digits must be read as characters
    // for this attempt.
    void restart(bool plainDigits) {
        node_ = table_->root();
        pending_.clear();
        inParameter_ = false;
        parameters_.clear();
        any_.clear();
        remembered_ = {};
        parameterTaken_ = false;
        plainDigits_ = plainDigits;
    }

    std::shared_ptr<const TermcapTable> table_;
    RecogniserSink* sink_ = nullptr;
    // The head of the sibling list where the next byte is matched.
    uint8_t node_ = NoNode;
    // The bytes of the current attempt, from the byte that started it.
    std::string pending_;
    // Bytes handed back by fail(), read before the next input byte.
    std::string replay_;
    bool inParameter_ = false;
    // The Parameter node whose digits are being read; its child list continues the walk.
    uint8_t parameterNode_ = NoNode;
    int digits_ = 0;
    int32_t value_ = 0;
    std::vector<int32_t> parameters_;
    std::vector<uint8_t> any_;
    Remembered remembered_;
    // Set once any parameter was taken in this attempt; it selects fail's second case when nothing
    // complete is remembered.
    bool parameterTaken_ = false;
    bool plainDigits_ = false;
};

// One random walk from the root: a sequence of the description, whole or not.
std::string walk(const TermcapTable& table, std::mt19937& random) {
    std::string s;
    // The walk ends at a leaf (child NoNode) or at one of the random stops below.
    for (uint8_t head = table.root(); head != NoNode;) {
        std::vector<uint8_t> choices;
        for (uint8_t n = head; n != NoNode; n = table.node(n).sibling)
            choices.push_back(n);
        // Each sibling is equally likely.
        const TrieNode& node = table.node(choices[random() % choices.size()]);
        if (node.kind == NodeKind::Character) {
            s += static_cast<char>(node.character);
        } else if (node.kind == NodeKind::AnyCharacter) {
            // Two times in three, an any-character is a byte from '0' to 'z' ('0' plus 0..74);
            // otherwise it is any byte.
            s += static_cast<char>(random() % 3 ? '0' + random() % 75 : random() % 256);
        } else {
            // Mostly the one to three digits a parameter may have; now and then none or four.
            const int digits =
                random() % 10 ? 1 + static_cast<int>(random() % 3) : static_cast<int>(random() % 2) * 4;
            for (int d = 0; d < digits; ++d)
                s += static_cast<char>('0' + random() % 10);
        }
        // A leaf always ends the walk. An inner node that completes a capability ends it one time
        // in three, so shorter matches and longer ones both appear.
        if (node.capability >= 0 && (node.child == NoNode || random() % 3 == 0))
            break;
        // One step in twenty stops mid-sequence, leaving an unfinished sequence for the next item
        // to break.
        if (random() % 20 == 0)
            break;
        head = node.child;
    }
    return s;
}

// Builds `items` pieces, chosen out of 20: 0 to 11 are walks, 12 to 15 are up to eleven letters or
// digits, 16 and 17 are CR LF, and 18 and 19 are a single random byte.
std::string randomStream(const TermcapTable& table, std::mt19937& random, size_t items) {
    std::string s;
    for (size_t i = 0; i < items; ++i) {
        const unsigned kind = random() % 20;
        if (kind < 12) {
            std::string sequence = walk(table, random);
            // at runs from 0 to the sequence's length, so the inserted byte or the repeated tail
            // may fall at either end.
            const size_t at = random() % (sequence.size() + 1);
            if (kind == 0)
                sequence.insert(at, 1, static_cast<char>(random() % 256)); // a breaking byte
            else if (kind == 1)
                sequence += sequence.substr(at); // a tail twice: a parameter too many, a longer match
            s += sequence;
        } else if (kind < 16) {
            for (unsigned n = random() % 12; n > 0; --n)
                s += static_cast<char>(random() % 3 ? 'a' + random() % 26 : '0' + random() % 10);
        } else if (kind < 18) {
            s += "\r\n";
        } else {
            s += static_cast<char>(random() % 256);
        }
    }
    return s;
}

// Reads of 1 to 40 bytes, or the whole stream in one.
std::vector<std::string> cut(const std::string& stream, std::mt19937& random) {
    // One stream in eight is fed whole, so the recogniser's longest runs are exercised too.
    if (random() % 8 == 0)
        return {stream};
    std::vector<std::string> reads;
    for (size_t at = 0; at < stream.size();) {
        // substr stops at the end of the stream, so the last read may be shorter; at advances by
        // the length actually taken.
        reads.push_back(stream.substr(at, 1 + random() % 40));
        at += reads.back().size();
    }
    return reads;
}

// Prefixes with their own parameters, a digit that is a parameter or a character, any-character codes
// up to and past their limit, parameters up to and past theirs, a sequence that starts with a
// parameter, and a small screen.
const char* const PrefixesAndLimits =
    "columns = 13\r\nlines = 7\r\n"
    "cursor_home = \\E[H\r\nclear_screen = \\E[H\\E[J\r\n"
    "cursor_address = \\E[%i%d;%dH\r\nclear_line = \\E[%i%d;%dH\\E[K\r\n"
    "clear_screen = \\E[2J\r\nclr_eol = \\E[%dK\r\nclr_eos = \\E[%dJ\\E[%dK\r\n"
    "bell = \\E%.%.X\r\nback_tab = \\E%.%.%.%.%.%.%.%.%.%.Z\r\n"
    "set_attribute = \\E[%d;%d;%d;%d;%dm\r\ntab = \\E[%d;%d;%d;%d;%d;%dt\r\n"
    "parm_up_cursor = %dA\r\ninsert_line = \\E[L\r\ndelete_line = \\E[M\r\n"
    "change_scroll_region = \\E[%i%d;%dr\r\nscroll_forward = \\ED\r\n"
    "report_cursor_position = \\E[6n\r\n";

// One description to test against: its name is also the test's name.
struct Description {
    const char* name;
    const char* text; // null: the shipped file of that name
};

// Two shipped descriptions and the hand-made one above.
const Description Descriptions[] = {
    {"vt100", nullptr}, {"ansi", nullptr}, {"PrefixesAndLimits", PrefixesAndLimits}};

// Lets gtest print the parameter by its name in failure messages.
void PrintTo(const Description& d, std::ostream* os) {
    *os << d.name;
}

class RecogniserDifferential : public testing::TestWithParam<Description> {
protected:
    // Builds the table from the description text when there is one, otherwise from the shipped
    // file of that name.
    std::shared_ptr<const TermcapTable> load() const {
        return GetParam().text ? termtest::described(GetParam().text) : termtest::shipped(GetParam().name);
    }
};

TEST_P(RecogniserDifferential, EventsAsByteAtATime) {
    const auto table = load();
    // Seeds 1 to 300 make each stream, and the way it is cut, repeatable from the seed named in a
    // failure.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const std::string stream = randomStream(*table, random, 60);
        SequenceRecogniser recogniser(table);
        ByteAtATimeRecogniser reference(table);
        termtest::RecordingSink got;
        termtest::RecordingSink want;
        size_t at = 0;
        for (const std::string& read : cut(stream, random)) {
            recogniser.feed(termtest::bytes(read), read.size(), got);
            reference.feed(read, want);
            at += read.size();
            // Comparing after every read, not only at the end, checks that an event comes out in
            // the same read as the reference's, however the reads are cut.
            ASSERT_EQ(got.events, want.events)
                << "seed " << seed << " after byte " << at << " of " << termtest::visible(stream);
            // Equal pending lengths mean both hold the same unfinished sequence between reads.
            ASSERT_EQ(recogniser.pendingLength(), reference.pendingLength())
                << "seed " << seed << " after byte " << at << " of " << termtest::visible(stream);
        }
    }
}

// Hands each text byte to the screen by itself.
class ByteAtATimeApplier : public RecogniserSink {
public:
    explicit ByteAtATimeApplier(terminal::ScreenState& screen) : screen_(screen) {}
    // One call per byte, so the screen's handling of a run of text is compared with writing the
    // same bytes one at a time.
    void text(const uint8_t* data, size_t length) override {
        for (size_t i = 0; i < length; ++i)
            screen_.PutTerminalChars(data + i, 1);
    }
    void capability(const CapabilityEvent& event) override { screen_.carryOut(event); }

private:
    terminal::ScreenState& screen_;
};

std::string state(terminal::ScreenState& s) {
    // takeDamage and takeReplies both drain, so each comparison sees only what changed since the
    // last read. Both screens are drained in the same order.
    const terminal::Damage d = s.takeDamage();
    std::string out = "damage " + std::to_string(d.rows) + " " + std::to_string(d.full) + " " +
                      std::to_string(d.scrolled) + " " + std::to_string(d.cursorMoved) + " " +
                      std::to_string(d.cursorVisibilityChanged) + " " + std::to_string(d.bells) +
                      ", cursor " + std::to_string(s.cursorRow()) + " " + std::to_string(s.cursorColumn()) +
                      (s.cursorVisible() ? " shown" : " hidden") + ", region " +
                      std::to_string(s.scrollTop()) + " " + std::to_string(s.scrollBottom()) + ", pen " +
                      std::to_string(s.currentAttribute()) + (s.altCharset() ? " alt" : "") + ", history " +
                      std::to_string(s.historyCount()) + ", moves " + std::to_string(s.textMoves()) +
                      ", replies " + termtest::visible(s.takeReplies());
    return out;
}

// Every buffer line, history included, with the characters made visible and then each cell's
// attribute.
std::string lines(const terminal::ScreenState& s) {
    std::string out;
    for (int line = 0; line < s.bufferLines(); ++line) {
        const auto chars = s.lineChars(line);
        out += termtest::visible(std::string(chars.begin(), chars.end())) + " |";
        for (const uint16_t a : s.lineAttrs(line))
            out += " " + std::to_string(a);
        out += "\n";
    }
    return out;
}

TEST_P(RecogniserDifferential, ScreenAsByteAtATime) {
    const auto table = load();
    for (unsigned seed = 1; seed <= 100; ++seed) {
        std::mt19937 random(seed);
        const std::string stream = randomStream(*table, random, 400);
        // Odd seeds use Vt100 and even seeds use Ansi, so both terminal types see the same kind of
        // streams.
        const auto type = seed % 2 ? terminal::TerminalType::Vt100 : terminal::TerminalType::Ansi;
        termtest::Terminal ours(table, type);
        terminal::ScreenState screen;
        // The reference screen takes its size from the description, matching the one the Terminal
        // builds.
        ASSERT_TRUE(screen.AllocScreenBuffer(table->columns(), table->lines(), terminal::HistoryLines, type));
        ByteAtATimeRecogniser reference(table);
        ByteAtATimeApplier applier(screen);
        size_t at = 0;
        for (const std::string& read : cut(stream, random)) {
            // ours runs the real recogniser and screen; the reference pairs the byte-at-a-time
            // recogniser with a byte-at-a-time screen.
            ours << read;
            reference.feed(read, applier);
            at += read.size();
            ASSERT_EQ(state(ours.screen), state(screen)) << "seed " << seed << " after byte " << at;
        }
        // The full buffer, history included, is compared once per stream, after the state has
        // matched after every read.
        ASSERT_EQ(lines(ours.screen), lines(screen)) << "seed " << seed;
    }
}

// Each instance is named after its description.
INSTANTIATE_TEST_SUITE_P(SequenceRecogniser, RecogniserDifferential, testing::ValuesIn(Descriptions),
                         [](const testing::TestParamInfo<Description>& i) { return i.param.name; });

} // namespace
