/*
 * Turns a key press into an editing command by walking a constant table from the top and taking
 * the first row whose key and modifier rule both fit. Rows with a narrow rule therefore stand
 * above the kAny row of the same key. A separate test tells the commands that move the caret from
 * the rest. Nothing is kept between calls.
 */
#include "KeyCommands.h"

#include <array>

#include "platform/textserv.h"

namespace plat::text {

namespace {

// Each row holds exactly one of these. They are not flags to combine: Matches compares the whole
// value, and a sum of two would fall to its default and fit any key state.
enum Modifiers : unsigned { kAny = 0, kPlain = 1, kCtrl = 2, kShiftOnly = 4, kCtrlOnly = 8 };

struct KeyBinding {
    UINT key;
    unsigned modifiers; // kAny: with or without Ctrl and Shift
    KeyCommand command;
};

// Earlier rows win.
constexpr std::array kBindings = {
    KeyBinding{VK_LEFT, kCtrl, KeyCommand::WordLeft},
    KeyBinding{VK_LEFT, kAny, KeyCommand::Left},
    KeyBinding{VK_RIGHT, kCtrl, KeyCommand::WordRight},
    KeyBinding{VK_RIGHT, kAny, KeyCommand::Right},
    KeyBinding{VK_UP, kAny, KeyCommand::Up},
    KeyBinding{VK_DOWN, kAny, KeyCommand::Down},
    KeyBinding{VK_HOME, kCtrl, KeyCommand::TextHome},
    KeyBinding{VK_HOME, kAny, KeyCommand::LineHome},
    KeyBinding{VK_END, kCtrl, KeyCommand::TextEnd},
    KeyBinding{VK_END, kAny, KeyCommand::LineEnd},
    KeyBinding{VK_PRIOR, kAny, KeyCommand::PageUp},
    KeyBinding{VK_NEXT, kAny, KeyCommand::PageDown},
    KeyBinding{VK_DELETE, kShiftOnly, KeyCommand::Cut},
    KeyBinding{VK_DELETE, kCtrl, KeyCommand::DeleteWordRight},
    KeyBinding{VK_DELETE, kAny, KeyCommand::Delete},
    KeyBinding{VK_INSERT, kCtrlOnly, KeyCommand::Copy},
    KeyBinding{VK_INSERT, kShiftOnly, KeyCommand::Paste},
    KeyBinding{'X', kCtrlOnly, KeyCommand::Cut},
    KeyBinding{'C', kCtrlOnly, KeyCommand::Copy},
    KeyBinding{'V', kCtrlOnly, KeyCommand::Paste},
    KeyBinding{'Z', kCtrlOnly, KeyCommand::Undo},
    KeyBinding{'Y', kCtrlOnly, KeyCommand::Redo},
    KeyBinding{'A', kCtrlOnly, KeyCommand::SelectAll},
};

bool Matches(unsigned modifiers, bool ctrl, bool shift) {
    switch (modifiers) {
    case kPlain:
        return !ctrl && !shift;
    // Shift is ignored here, so Ctrl+Shift+Left still finds WordLeft and the caller can extend the
    // selection by a word.
    case kCtrl:
        return ctrl;
    case kShiftOnly:
        return shift && !ctrl;
    case kCtrlOnly:
        return ctrl && !shift;
    default:
        return true;
    }
}

} // namespace

// A new caret command must be listed here, or it falls to the default and counts as no movement.
bool IsMovement(KeyCommand command) {
    switch (command) {
    case KeyCommand::Left:
    case KeyCommand::Right:
    case KeyCommand::WordLeft:
    case KeyCommand::WordRight:
    case KeyCommand::Up:
    case KeyCommand::Down:
    case KeyCommand::LineHome:
    case KeyCommand::LineEnd:
    case KeyCommand::TextHome:
    case KeyCommand::TextEnd:
    case KeyCommand::PageUp:
    case KeyCommand::PageDown:
        return true;
    default:
        return false;
    }
}

KeyCommand CommandForKey(UINT key, bool ctrl, bool shift) {
    for (const KeyBinding& binding : kBindings) {
        // Ctrl+Shift+Delete passes over the Cut row, which wants no Ctrl, and stops at
        // DeleteWordRight; Delete alone goes on to the kAny row.
        if (binding.key == key && Matches(binding.modifiers, ctrl, shift)) {
            return binding.command;
        }
    }
    // Reached also by known keys with other modifiers, such as C without Ctrl or with Ctrl+Shift.
    return KeyCommand::None;
}

} // namespace plat::text
