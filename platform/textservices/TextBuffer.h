// The text of the engine: one wide string whose paragraphs end in CR LF, with the paragraph
// starts kept up to date across edits. A position never falls between CR and LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plat::text {

// What an edit did to the paragraphs: paragraph `first` and the `removed` paragraphs after it
// were replaced by `first` and `inserted` new ones.
struct ParagraphChange {
    int first = 0;
    int removed = 0;
    int inserted = 0;
};

class TextBuffer {
public:
    TextBuffer();

    const std::wstring& Text() const { return text_; }
    int Length() const { return static_cast<int>(text_.size()); }

    // Replaces [pos, pos + count) (already snapped) with `with` (already normalised).
    ParagraphChange Replace(int pos, int count, std::wstring_view with);

    int ParagraphCount() const { return static_cast<int>(starts_.size()); }
    int ParagraphStart(int index) const { return starts_[index]; }
    // Without its CR LF.
    int ParagraphLength(int index) const;
    int ParagraphOf(int pos) const;

    // Clamps to the text and moves a position between CR and LF to before the CR.
    int Snap(int pos) const;
    // The next or previous position, stepping over a CR LF pair as one.
    int Next(int pos) const;
    int Previous(int pos) const;

    // CR, LF and CR LF become CR LF; a single-line text ends at its first line break. NULs end
    // the text, as an edit control reads a terminated string.
    static std::wstring Normalize(std::wstring_view text, bool multiline);

private:
    std::wstring text_;
    std::vector<int> starts_;
};

} // namespace plat::text
