// The keys the engine answers on WM_KEYDOWN, as a table of (key, Ctrl, Shift) -> command.
#pragma once

#include "platform/types.h"

namespace plat::text {

enum class KeyCommand {
    None,
    Left,
    Right,
    WordLeft,
    WordRight,
    Up,
    Down,
    LineHome,
    LineEnd,
    TextHome,
    TextEnd,
    PageUp,
    PageDown,
    Delete,
    DeleteWordRight,
    Cut,
    Copy,
    Paste,
    Undo,
    Redo,
    SelectAll,
};

// Whether the command moves the caret (Shift then extends the selection).
bool IsMovement(KeyCommand command);

KeyCommand CommandForKey(UINT key, bool ctrl, bool shift);

} // namespace plat::text
