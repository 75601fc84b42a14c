/*
 * Recording pushes onto the undo side and empties the redo side; undoing or redoing moves the
 * newest step across and seals merging.
 */
#include "UndoStack.h"

#include <utility>

namespace plat::text {

void UndoStack::Record(EditStep step) {
    redo_.clear();
    if (!sealed_ && step.typing && step.removed.empty() && !undo_.empty()) {
        EditStep& last = undo_.back();
        // Three characters typed at 5 merge only with typing at 8; a step elsewhere stays
        // separate.
        if (last.typing && last.pos + static_cast<int>(last.inserted.size()) == step.pos) {
            last.inserted += step.inserted;
            return;
        }
    }
    sealed_ = !step.typing;
    undo_.push_back(std::move(step));
    if (undo_.size() > limit_) {
        undo_.pop_front();
    }
}

EditStep UndoStack::TakeUndo() {
    // Needs CanUndo() to hold: back() on an empty deque is undefined.
    EditStep step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(step);
    sealed_ = true;
    return step;
}

EditStep UndoStack::TakeRedo() {
    EditStep step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(step);
    sealed_ = true;
    return step;
}

void UndoStack::Clear() {
    undo_.clear();
    redo_.clear();
    sealed_ = true;
}

} // namespace plat::text
