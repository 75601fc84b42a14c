// Undo and redo of the engine's edits. Consecutive typing merges into one step.
#pragma once

#include <deque>
#include <string>

namespace plat::text {

struct EditStep {
    int pos = 0;
    std::wstring removed;
    std::wstring inserted;
    int selBeforeAnchor = 0;
    int selBeforeActive = 0;
    bool typing = false;
};

class UndoStack {
public:
    explicit UndoStack(size_t limit = 100) : limit_(limit) {}

    void Record(EditStep step);
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // The step to revert (moved to the redo side) or to reapply (moved back).
    EditStep TakeUndo();
    EditStep TakeRedo();
    void Clear();
    // Ends merging: the next typing starts a step of its own.
    void Seal() { sealed_ = true; }

private:
    std::deque<EditStep> undo_;
    std::deque<EditStep> redo_;
    size_t limit_;
    bool sealed_ = true;
};

} // namespace plat::text
