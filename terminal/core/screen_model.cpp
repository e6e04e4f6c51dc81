/*
 * Keeps the screen as a ring of buffer lines of characters and attributes, with history lines
 * above the visible rows. It applies text, line feeds, scrolling and selection to that ring and
 * records what changed in damage_ until takeDamage. oldestLine_ is the ring's first line and
 * screenTop_ the visible window's start, both modulo bufferLines_; rotations permute slots_
 * instead of copying cells. AllocScreenBuffer must succeed before the other calls do anything,
 * since with no buffer they return at once. A writer using ScreenModel::lockAfterWaiters yields
 * until threads blocked in take have got the lock.
 */
#include "screen_model.h"

#include "alt_charset.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <thread>

namespace terminal {

namespace {

// Eight cells at a time (one vector store), then the last eight overlapping those before; short
// fills in two overlapping halves. No loop over single cells, whose end would be mispredicted
// for each new count.
void fillEight(uint16_t* cells, uint16_t attribute) {
    for (size_t k = 0; k < 8; ++k)
        cells[k] = attribute;
}

// Counts of eight or more are filled in eight-cell blocks, with a last block ending exactly at
// count: for 13, cells 0..7 and then 5..12. Counts from 4 to 7 use two overlapping four-cell
// stores, so 6 gives 0..3 and 2..5. A count of 0 writes nothing.
void fillAttrs(uint16_t* cells, size_t count, uint16_t attribute) {
    if (count >= 8) {
        // The strict test leaves the final block to the overlapping store, so a count of 16 writes
        // 0..7 here and 8..15 after the loop.
        for (size_t i = 0; i + 8 < count; i += 8)
            fillEight(cells + i, attribute);
        fillEight(cells + count - 8, attribute);
        return;
    }
    // The multiplication copies the 16-bit attribute into all four lanes of a 64-bit word. Because
    // the lanes are equal, byte order does not matter to the memcpy.
    const uint64_t four = attribute * uint64_t{0x0001000100010001};
    if (count >= 4) {
        std::memcpy(cells, &four, sizeof four);
        std::memcpy(cells + count - 4, &four, sizeof four);
    } else if (count >= 2) {
        const auto two = static_cast<uint32_t>(four);
        std::memcpy(cells, &two, sizeof two);
        std::memcpy(cells + count - 2, &two, sizeof two);
    } else if (count == 1) {
        cells[0] = attribute;
    }
}

} // namespace

bool ScreenState::AllocScreenBuffer(int columns, int screenLines, int historyLines, TerminalType type) {
    FreeScreenBuffer();
    // The old buffer is already freed, so a rejected size or a failed allocation always leaves the
    // state with no buffer and zero sizes.
    if (columns <= 0 || screenLines <= 0 || screenLines > MaxScreenLines || historyLines < 0)
        return false;
    const size_t cells = static_cast<size_t>(columns) * static_cast<size_t>(screenLines + historyLines);
    try {
        chars_.assign(cells, ' ');
        attrs_.assign(cells, 0);
        slots_.resize(static_cast<size_t>(screenLines + historyLines));
    } catch (const std::bad_alloc&) {
        FreeScreenBuffer();
        return false;
    }
    // Each line starts in its own slot, slot i holding line i, before any rotation permutes them.
    std::iota(slots_.begin(), slots_.end(), 0);
    columns_ = columns;
    screenLines_ = screenLines;
    bufferLines_ = screenLines + historyLines;
    type_ = type;
    scrollTop_ = 0;
    scrollBottom_ = screenLines - 1;
    cursorVisible_ = true;
    ClearBuffer();
    return true;
}

void ScreenState::FreeScreenBuffer() {
    chars_ = {};
    attrs_ = {};
    slots_ = {};
    columns_ = screenLines_ = bufferLines_ = 0;
    cursorColumn_ = cursorRow_ = 0;
    oldestLine_ = screenTop_ = historyCount_ = 0;
    scrollTop_ = scrollBottom_ = 0;
    ++textMoves_;
    damage_.full = true;
}

void ScreenState::ClearBuffer() {
    std::fill(chars_.begin(), chars_.end(), ' ');
    std::fill(attrs_.begin(), attrs_.end(), 0);
    // For a dumb terminal the screen starts at the ring's start with no history. Otherwise it sits
    // after the history lines, which all count as history while still blank: 100 history lines
    // give screenTop_ 100.
    const int history = type_ == TerminalType::Dumb ? 0 : bufferLines_ - screenLines_;
    screenTop_ = historyCount_ = history;
    oldestLine_ = 0;
    ++textMoves_;
    cursorColumn_ = cursorRow_ = 0;
    savedColumn_ = savedRow_ = 0;
    attribute_ = AttrNormal;
    altCharset_ = false;
    damage_.full = true;
    damage_.cursorMoved = true;
}

void ScreenState::setTranslations(LineEndTranslation cr, LineEndTranslation lf) {
    crTranslation_ = cr;
    lfTranslation_ = lf;
}

int ScreenState::absoluteLine(int row) const {
    // Turns a screen row into a line counted from oldestLine_. With bufferLines_ 125, oldestLine_
    // 10 and a wrapped screenTop_ of 3, row 0 gives 0 + 3 - 10 + 125 = 118.
    int line = row + screenTop_ - oldestLine_;
    if (screenTop_ < oldestLine_)
        line += bufferLines_;
    return line;
}

std::span<const uint8_t> ScreenState::lineChars(int line) const {
    if (line < 0 || line >= bufferLines_)
        return {};
    // A line counted from the oldest is mapped back into the ring, and a line out of range gives
    // an empty span.
    return {chars_.data() + cellsOf((oldestLine_ + line) % bufferLines_), static_cast<size_t>(columns_)};
}

std::span<const uint16_t> ScreenState::lineAttrs(int line) const {
    if (line < 0 || line >= bufferLines_)
        return {};
    return {attrs_.data() + cellsOf((oldestLine_ + line) % bufferLines_), static_cast<size_t>(columns_)};
}

std::span<const uint8_t> ScreenState::rowChars(int row) const {
    if (row < 0 || row >= screenLines_)
        return {};
    return lineChars(absoluteLine(row));
}

std::span<const uint16_t> ScreenState::rowAttrs(int row) const {
    if (row < 0 || row >= screenLines_)
        return {};
    return lineAttrs(absoluteLine(row));
}

void ScreenState::snapshot(int firstLine, int lastLine, ScreenSnapshot& out) const {
    out.firstLine = std::max(firstLine, 0);
    // The range is clipped to the buffer and never goes negative. For example, lines -5..10 give
    // firstLine 0 and lineCount 11.
    out.lineCount = std::max(0, std::min(lastLine + 1, bufferLines_) - out.firstLine);
    out.columns = columns_;
    out.bufferLines = bufferLines_;
    // screenStartLine and cursorLine are only asked when a buffer exists.
    out.screenStart = bufferLines_ > 0 ? screenStartLine() : 0;
    out.cursorColumn = cursorColumn_;
    out.cursorLine = bufferLines_ > 0 ? cursorLine() : 0;
    out.cursorVisible = cursorVisible_;
    const size_t cells = static_cast<size_t>(out.lineCount) * static_cast<size_t>(columns_);
    out.chars.resize(cells);
    out.attrs.resize(cells);
    for (int i = 0; i < out.lineCount; ++i) {
        const auto chars = lineChars(out.firstLine + i);
        const auto attrs = lineAttrs(out.firstLine + i);
        std::copy(chars.begin(), chars.end(), out.chars.begin() + static_cast<ptrdiff_t>(i) * columns_);
        std::copy(attrs.begin(), attrs.end(), out.attrs.begin() + static_cast<ptrdiff_t>(i) * columns_);
    }
}

std::span<const uint8_t> ScreenSnapshot::lineChars(int line) const {
    if (line < firstLine || line >= firstLine + lineCount)
        return {};
    return {chars.data() + static_cast<size_t>(line - firstLine) * columns, static_cast<size_t>(columns)};
}

std::span<const uint16_t> ScreenSnapshot::lineAttrs(int line) const {
    if (line < firstLine || line >= firstLine + lineCount)
        return {};
    return {attrs.data() + static_cast<size_t>(line - firstLine) * columns, static_cast<size_t>(columns)};
}

void ScreenState::markRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, screenLines_ - 1);
    // Builds the bits first through last. For first 2 and last 4 this is 32 - 4 = 28, bits 2 to 4.
    // The cast keeps only rows below 32.
    if (first <= last)
        damage_.rows |= static_cast<uint32_t>((uint64_t{2} << last) - (uint64_t{1} << first));
}

void ScreenState::moveCursor(int column, int row) {
    // The max with 0 keeps clamp's bounds in order when no buffer exists and both sizes are 0.
    cursorColumn_ = std::clamp(column, 0, std::max(columns_ - 1, 0));
    cursorRow_ = std::clamp(row, 0, std::max(screenLines_ - 1, 0));
    damage_.cursorMoved = true;
}

void ScreenState::blankRow(int row, int from, int to, uint16_t attribute) {
    from = std::max(from, 0);
    to = std::min(to, columns_);
    if (from >= to)
        return;
    const int line = bufferRow(row);
    std::fill(charsOf(line) + from, charsOf(line) + to, ' ');
    fillAttrs(attrsOf(line) + from, static_cast<size_t>(to - from), attribute);
    damage_.rows |= 1u << row;
}

// Each row that takes its neighbour's text counts as one move, as a copy of its cells did. Swapping
// neighbours row by row walks the first (or last) row's cells to the other end; bufferRow() takes
// care of the ring's wrap.
void ScreenState::rotateRowsUp(int first, int last) {
    for (int r = first; r < last; ++r)
        std::swap(slots_[static_cast<size_t>(bufferRow(r))], slots_[static_cast<size_t>(bufferRow(r + 1))]);
    textMoves_ += static_cast<uint64_t>(last - first);
}

void ScreenState::rotateRowsDown(int first, int last) {
    for (int r = last; r > first; --r)
        std::swap(slots_[static_cast<size_t>(bufferRow(r))], slots_[static_cast<size_t>(bufferRow(r - 1))]);
    textMoves_ += static_cast<uint64_t>(last - first);
}

// The window moves down one line in the ring, and the line that becomes the new bottom is reused.
// If it is the oldest line, history is full and that line is dropped and counted in
// discardedLines_; otherwise history grows by one.
void ScreenState::scrollWithHistory() {
    screenTop_ = (screenTop_ + 1) % bufferLines_;
    const int bottom = bufferRow(screenLines_ - 1);
    if (bottom == oldestLine_) {
        oldestLine_ = (oldestLine_ + 1) % bufferLines_;
        ++discardedLines_;
    } else
        ++historyCount_;
    // The reused line may still hold old history, so it is blanked with the normal attribute.
    // Every visible row is marked because all of them moved.
    std::fill(charsOf(bottom), charsOf(bottom) + columns_, ' ');
    fillAttrs(attrsOf(bottom), static_cast<size_t>(columns_), AttrNormal);
    ++damage_.scrolled;
    markRows(0, screenLines_ - 1);
}

void ScreenState::scrollRegionUp(int top, int bottom) {
    rotateRowsUp(top, bottom);
    blankRow(bottom, 0, columns_, 0);
    markRows(top, bottom);
}

void ScreenState::lineFeed() {
    // A line feed scrolls only from the region's bottom row. A region covering the whole screen
    // scrolls into history, while a smaller region rotates within itself and loses its top line.
    if (cursorRow_ == scrollBottom_) {
        if (scrollTop_ == 0 && scrollBottom_ == screenLines_ - 1)
            scrollWithHistory();
        else
            scrollRegionUp(scrollTop_, scrollBottom_);
    } else if (cursorRow_ < screenLines_ - 1) {
        // Below the region the cursor moves down without scrolling it, and stops at the last line.
        ++cursorRow_;
    }
    damage_.cursorMoved = true;
}

void ScreenState::PutTerminalChars(const uint8_t* run, size_t length) {
    if (chars_.empty() || length == 0)
        return;
    // In the alternate character set each byte is mapped through the table as it is stored.
    const uint8_t* alt = altCharset_ ? altCharsetTable().data() : nullptr;
    const uint16_t attribute = attribute_;
    const int last = columns_ - 1;
    int line = bufferRow(cursorRow_);
    int column = cursorColumn_;
    bool stored = false;
    for (size_t i = 0; i < length;) {
        const uint8_t b = run[i];
        if (b >= 0x20) {
            // A run of characters goes in at once. The cursor stops at the last column, where each
            // further character overwrites the one before: only the run's last byte stays there.
            size_t end = i + 1;
            while (end < length && run[end] >= 0x20)
                ++end;
            const size_t count = end - i;
            // fit is how many bytes go in before the last column. With 80 columns, a run of 5 at
            // column 77 gives fit 2 and cells 3: bytes go into 77 and 78, the run's final byte
            // into 79, and the column ends at 79.
            const size_t fit = std::min(count, static_cast<size_t>(last - column));
            const size_t cells = count > fit ? fit + 1 : fit;
            uint8_t* chars = charsOf(line) + column;
            if (alt) {
                for (size_t k = 0; k < fit; ++k)
                    chars[k] = alt[run[i + k]];
            } else {
                std::memcpy(chars, run + i, fit);
            }
            if (cells > fit)
                chars[fit] = alt ? alt[run[end - 1]] : run[end - 1];
            fillAttrs(attrsOf(line) + column, cells, attribute);
            column += static_cast<int>(fit);
            stored = true;
            i = end;
            continue;
        }
        // CR only resets the column and LF keeps it. Every other byte below 0x20 is skipped
        // without effect.
        if (b == '\r') {
            column = 0;
        } else if (b == '\n') {
            // The row written so far is marked before lineFeed changes cursorRow_, since the mark
            // uses the current row.
            if (stored)
                damage_.rows |= 1u << cursorRow_;
            stored = false;
            cursorColumn_ = column;
            lineFeed();
            line = bufferRow(cursorRow_);
        }
        ++i;
    }
    if (stored)
        damage_.rows |= 1u << cursorRow_;
    cursorColumn_ = column;
    damage_.cursorMoved = true;
}

void ScreenState::dumbLineEnd(LineEndTranslation translation, uint8_t original) {
    // Unchanged keeps each byte's own meaning. Cr only returns to column 0, Lf only feeds, and any
    // other translation does both.
    if (translation == LineEndTranslation::Unchanged)
        translation = original == '\r' ? LineEndTranslation::Cr : LineEndTranslation::Lf;
    if (translation != LineEndTranslation::Lf)
        cursorColumn_ = 0;
    if (translation != LineEndTranslation::Cr)
        lineFeed();
}

void ScreenState::PutDumbChars(const uint8_t* run, size_t length) {
    if (chars_.empty())
        return;
    size_t i = 0;
    while (i < length) {
        const uint8_t b = run[i];
        if (b == '\r' || b == '\n') {
            dumbLineEnd(b == '\r' ? crTranslation_ : lfTranslation_, b);
            ++i;
            continue;
        }
        // Every other byte is stored as it is: the run of them up to the next line end, or up to the
        // end of the row, goes in at once.
        const size_t room = std::min(static_cast<size_t>(columns_ - cursorColumn_), length - i);
        size_t n = 1;
        while (n < room && run[i + n] != '\r' && run[i + n] != '\n')
            ++n;
        const int line = bufferRow(cursorRow_);
        std::copy_n(run + i, n, charsOf(line) + cursorColumn_);
        fillAttrs(attrsOf(line) + cursorColumn_, n, attribute_);
        damage_.rows |= 1u << cursorRow_;
        cursorColumn_ += static_cast<int>(n);
        i += n;
        if (cursorColumn_ == columns_) {
            cursorColumn_ = 0;
            lineFeed();
        }
    }
    damage_.cursorMoved = true;
}

void ScreenState::MarkSelection(int startColumn, int endColumn, int firstLine, int lastLine, bool on) {
    if (chars_.empty())
        return;
    // Endpoints are ordered by line and then by column, so a selection may be given backwards. The
    // end column is exclusive.
    if (std::pair(lastLine, endColumn) < std::pair(firstLine, startColumn)) {
        std::swap(firstLine, lastLine);
        std::swap(startColumn, endColumn);
    }
    firstLine = std::clamp(firstLine, 0, bufferLines_ - 1);
    lastLine = std::clamp(lastLine, 0, bufferLines_ - 1);
    startColumn = std::clamp(startColumn, 0, columns_);
    endColumn = std::clamp(endColumn, 0, columns_);
    for (int line = firstLine; line <= lastLine; ++line) {
        const int from = line == firstLine ? startColumn : 0;
        const int to = line == lastLine ? endColumn : columns_;
        // Selection lines count from the oldest line and are mapped into the ring the same way
        // lineChars maps them.
        uint16_t* attrs = attrsOf((oldestLine_ + line) % bufferLines_);
        for (int c = from; c < to; ++c)
            attrs[c] = on ? static_cast<uint16_t>(attrs[c] | AttrSelected)
                          : static_cast<uint16_t>(attrs[c] & ~AttrSelected);
    }
    damage_.full = true;
}

std::string ScreenState::CopyText(int startColumn, int firstLine, int endColumn, int lastLine) const {
    std::string text;
    if (chars_.empty())
        return text;
    if (std::pair(lastLine, endColumn) < std::pair(firstLine, startColumn)) {
        std::swap(firstLine, lastLine);
        std::swap(startColumn, endColumn);
    }
    firstLine = std::clamp(firstLine, 0, bufferLines_ - 1);
    lastLine = std::clamp(lastLine, 0, bufferLines_ - 1);
    startColumn = std::clamp(startColumn, 0, columns_);
    endColumn = std::clamp(endColumn, 0, columns_);
    for (int line = firstLine; line <= lastLine; ++line) {
        const int from = line == firstLine ? startColumn : 0;
        const int to = line == lastLine ? endColumn : columns_;
        const std::span<const uint8_t> chars = lineChars(line);
        if (from < to)
            text.append(reinterpret_cast<const char*>(chars.data()) + from, static_cast<size_t>(to - from));
        // Lines are joined with CRLF, and none follows the last line.
        if (line != lastLine)
            text.append("\r\n");
    }
    return text;
}

Damage ScreenState::takeDamage() {
    Damage d = damage_;
    damage_ = {};
    return d;
}

std::string ScreenState::takeReplies() {
    std::string r;
    r.swap(replies_);
    return r;
}

std::unique_lock<std::mutex> ScreenModel::take() const {
    // The lock is tried first. A thread that has to block is counted in waiting_ for as long as it
    // waits, and lockAfterWaiters reads that count.
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
        ++waiting_;
        lock.lock();
        --waiting_;
    }
    return lock;
}

ScreenModel::Guard<ScreenState> ScreenModel::lockAfterWaiters() {
    // The writer yields while any thread is blocked in take, so those threads get the screen
    // before the next batch of received data is applied.
    while (waiting_.load() > 0)
        std::this_thread::yield();
    return lock();
}

} // namespace terminal
