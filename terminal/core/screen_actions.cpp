// The capability actions, one per capability index.
#include "screen_model.h"

#include "termcap_table.h"

#include <algorithm>

namespace terminal {

// The actions read their arguments from these members rather than from the event, so they are
// copied before dispatch; RunCapability called directly works on whatever the members hold from
// the last event.
void ScreenState::carryOut(const CapabilityEvent& event) {
    parameters_ = event.parameters;
    parameterCount_ = event.parameterCount;
    anyCharacters_ = event.anyCharacters;
    anyCount_ = event.anyCount;
    flags_ = event.flags;
    RunCapability(event.capability);
}

void ScreenState::RunCapability(int index) {
    // With no buffer allocated every capability is ignored, because the actions write into the
    // character and attribute rows.
    if (chars_.empty())
        return;
    // When the event carried no parameter, p1 is 0, since event slots past parameterCount are 0.
    const int p1 = parameters_[0];
    switch (index) {
    case CapBackTab:
        backTab();
        break;
    case CapBell:
        ++damage_.bells;
        break;
    case CapCarriageReturn:
        moveCursor(0, cursorRow_);
        break;
    case CapChangeScrollRegion:
        changeScrollRegion();
        break;
    case CapClearLine:
        // Clear line reuses clrEol in mode 2 (whole row) by rewriting the stored parameters, which
        // stay rewritten until the next event copies new ones.
        parameterCount_ = 1;
        parameters_[0] = 2;
        clrEol();
        break;
    case CapClearScreen:
    case CapReset2String:
        clearScreen();
        break;
    case CapClrEol:
        clrEol();
        break;
    case CapClrEos:
        clrEos();
        break;
    case CapCursorAddress:
        cursorAddress();
        break;
    case CapCursorDown:
        moveCursor(cursorColumn_, cursorRow_ + 1);
        break;
    case CapCursorHome:
        moveCursor(0, 0);
        break;
    case CapCursorInvisible:
        cursorVisible_ = false;
        damage_.cursorVisibilityChanged = true;
        break;
    case CapCursorLeft:
        moveCursor(cursorColumn_ - 1, cursorRow_);
        break;
    case CapCursorNormal:
        cursorVisible_ = true;
        damage_.cursorVisibilityChanged = true;
        break;
    case CapCursorRight:
        moveCursor(cursorColumn_ + 1, cursorRow_);
        break;
    case CapCursorUp:
        moveCursor(cursorColumn_, cursorRow_ - 1);
        break;
    case CapDeleteCharacter:
        deleteCharacter();
        break;
    case CapDeleteLine:
        deleteLine();
        break;
    case CapEnterAltCharsetMode:
        altCharset_ = true;
        break;
    // Standout is shown as reverse video.
    case CapEnterReverseMode:
    case CapEnterStandoutMode:
        attribute_ |= AttrReverse;
        break;
    case CapExitAltCharsetMode:
        altCharset_ = false;
        break;
    case CapExitAttributeMode:
    case CapExitStandoutMode:
        attribute_ = AttrNormal;
        break;
    case CapInsertCharacter:
        insertCharacter();
        break;
    case CapInsertLine:
        insertLine();
        break;
    // Movements take their count as received: 0 moves nothing.
    case CapParmDownCursor:
        moveCursor(cursorColumn_, cursorRow_ + p1);
        break;
    case CapParmLeftCursor:
        moveCursor(cursorColumn_ - p1, cursorRow_);
        break;
    case CapParmRightCursor:
        moveCursor(cursorColumn_ + p1, cursorRow_);
        break;
    case CapParmUpCursor:
        moveCursor(cursorColumn_, cursorRow_ - p1);
        break;
    case CapRestoreCursor:
        moveCursor(savedColumn_, savedRow_);
        break;
    case CapSaveCursor:
        savedColumn_ = cursorColumn_;
        savedRow_ = cursorRow_;
        break;
    case CapScrollForward:
    // The cursor is put on the top row of the scroll region, a line is deleted or inserted there,
    // and the cursor goes back. For example, with the cursor at (5,10) and scrollTop_ 2, rows 2
    // through scrollBottom_ rotate, then moveCursor restores (5,10).
    case CapScrollReverse: {
        const int column = cursorColumn_;
        const int row = cursorRow_;
        cursorColumn_ = 0;
        cursorRow_ = scrollTop_;
        if (index == CapScrollForward)
            deleteLine();
        else
            insertLine();
        moveCursor(column, row);
        break;
    }
    case CapSetAttribute:
        setAttribute();
        break;
    case CapTab:
        // Moves to the next multiple of eight, capped at the last column. Column 13 goes to 16,
        // column 16 to 24, and on an 80-column screen column 75 goes to 79.
        moveCursor(std::min(cursorColumn_ / 8 * 8 + 8, columns_ - 1), cursorRow_);
        break;
    case CapReportCursorPosition:
        reportCursorPosition();
        break;
    default:
        break;
    }
}

void ScreenState::backTab() {
    // Column 16 is already on a stop and goes back to 8, and column 13 goes to 8. Column 0 would
    // give -8, which is clamped to 0.
    const int column = cursorColumn_ % 8 == 0 ? cursorColumn_ - 8 : cursorColumn_ / 8 * 8;
    moveCursor(std::max(column, 0), cursorRow_);
}

void ScreenState::changeScrollRegion() {
    // Parameters arrive as received, so with %i the values 1;24 become rows 0 and 23. Each is
    // clamped to the screen, and a bottom above the top is raised to the top, so the region always
    // keeps at least one row.
    const int base = flags_ & FlagOneBased ? 1 : 0;
    const int top = std::clamp(parameters_[0] - base, 0, screenLines_ - 1);
    const int bottom = std::clamp(parameters_[1] - base, 0, screenLines_ - 1);
    scrollTop_ = top;
    scrollBottom_ = std::max(bottom, top);
    moveCursor(0, 0);
}

void ScreenState::clearScreen() {
    for (int r = 0; r < screenLines_; ++r)
        blankRow(r, 0, columns_, attribute_);
    moveCursor(0, 0);
    damage_.full = true;
}

void ScreenState::clrEol() {
    // The mode is the first parameter only when one was received, so a plain clear to end of line
    // is mode 0. Mode 0 clears from the cursor to the end, 1 from the start through the cursor, 2
    // the whole row; other values do nothing.
    const int mode = parameterCount_ > 0 ? parameters_[0] : 0;
    switch (mode) {
    case 0:
        blankRow(cursorRow_, cursorColumn_, columns_, attribute_);
        break;
    case 1:
        blankRow(cursorRow_, 0, cursorColumn_ + 1, attribute_);
        break;
    case 2:
        blankRow(cursorRow_, 0, columns_, attribute_);
        break;
    default:
        break;
    }
}

void ScreenState::clrEos() {
    // Mode 0 clears from the cursor to the end of the screen, 1 from the top through the cursor
    // cell, and 2 every visible row.
    const int mode = parameterCount_ > 0 ? parameters_[0] : 0;
    switch (mode) {
    case 0:
        blankRow(cursorRow_, cursorColumn_, columns_, attribute_);
        for (int r = cursorRow_ + 1; r < screenLines_; ++r)
            blankRow(r, 0, columns_, attribute_);
        break;
    case 1:
        for (int r = 0; r < cursorRow_; ++r)
            blankRow(r, 0, columns_, attribute_);
        blankRow(cursorRow_, 0, cursorColumn_ + 1, attribute_);
        break;
    case 2:
        for (int r = 0; r < screenLines_; ++r)
            blankRow(r, 0, columns_, attribute_);
        break;
    default:
        break;
    }
}

void ScreenState::cursorAddress() {
    const int base = flags_ & FlagOneBased ? 1 : 0;
    const bool reversed = flags_ & FlagReversed;
    // With %r the first parameter is the column. For example, one-based parameters 5;10 without %r
    // give row 4 and column 9, and with %r give row 9 and column 4.
    const int row = (reversed ? parameters_[1] : parameters_[0]) - base;
    const int column = (reversed ? parameters_[0] : parameters_[1]) - base;
    moveCursor(column, row);
}

void ScreenState::deleteCharacter() {
    const int line = bufferRow(cursorRow_);
    uint8_t* chars = charsOf(line);
    uint16_t* attrs = attrsOf(line);
    ++textMoves_;
    // Cells right of the cursor shift one to the left, and the freed last cell is blanked with the
    // normal attribute.
    std::copy(chars + cursorColumn_ + 1, chars + columns_, chars + cursorColumn_);
    std::copy(attrs + cursorColumn_ + 1, attrs + columns_, attrs + cursorColumn_);
    blankRow(cursorRow_, columns_ - 1, columns_, AttrNormal);
}

void ScreenState::insertCharacter() {
    // At the last column nothing is shifted or blanked.
    if (cursorColumn_ >= columns_ - 1)
        return;
    const int line = bufferRow(cursorRow_);
    uint8_t* chars = charsOf(line);
    uint16_t* attrs = attrsOf(line);
    ++textMoves_;
    // Cells from the cursor to the second last shift right by one, the last cell's content is
    // dropped, and the cursor cell is blanked.
    std::copy_backward(chars + cursorColumn_, chars + columns_ - 1, chars + columns_);
    std::copy_backward(attrs + cursorColumn_, attrs + columns_ - 1, attrs + columns_);
    blankRow(cursorRow_, cursorColumn_, cursorColumn_ + 1, AttrNormal);
}

void ScreenState::deleteLine() {
    // Outside the scroll region delete and insert line do nothing. Inside it, rows from the cursor
    // to the region's bottom rotate, and the freed row is blanked with the normal attribute.
    if (cursorRow_ < scrollTop_ || cursorRow_ > scrollBottom_)
        return;
    rotateRowsUp(cursorRow_, scrollBottom_);
    blankRow(scrollBottom_, 0, columns_, AttrNormal);
    markRows(cursorRow_, scrollBottom_);
}

void ScreenState::insertLine() {
    if (cursorRow_ < scrollTop_ || cursorRow_ > scrollBottom_)
        return;
    rotateRowsDown(cursorRow_, scrollBottom_);
    blankRow(cursorRow_, 0, columns_, AttrNormal);
    markRows(cursorRow_, scrollBottom_);
}

void ScreenState::setAttribute() {
    // Parameters are applied in order, so 0;7 resets and then sets reverse, while 7;0 ends as
    // normal. Values other than 0, 4 and 7 are ignored.
    for (int i = 0; i < parameterCount_; ++i) {
        switch (parameters_[i]) {
        case 0:
            attribute_ = AttrNormal;
            break;
        case 4:
            attribute_ |= AttrUnderline;
            break;
        case 7:
            attribute_ |= AttrReverse;
            break;
        default:
            break;
        }
    }
}

void ScreenState::reportCursorPosition() {
    // The reply is one-based: a cursor at row 0, column 4 gives ESC [1;5R. It collects in replies_
    // until takeReplies hands it over.
    replies_ += "\x1b[" + std::to_string(cursorRow_ + 1) + ";" + std::to_string(cursorColumn_ + 1) + "R";
}

} // namespace terminal
