#pragma once

namespace kv {

// The editor control's accessible object, which tells screen readers of every caret move,
// counts the characters from the start of the text to the caret at each move: on a large
// text that count costs more than the move itself. While no screen reader is listening the
// editors get a plain accessible object (a named editable text, no text to read); when
// one starts, they are given the control's own again, so it reads the text as before.
// Called once an editor control exists, which is when the control's own kind is known to Qt.
void quietEditorAccessibilityUntilListened();

// Whether a screen reader listens is Qt's answer, unless a test stands in for it.
void setScreenReaderCheck(bool (*listening)());

} // namespace kv
