/*
 * Keeps a text and a sorted list of its paragraph starts in step, so that a position is turned
 * into a paragraph by binary search. Replace is the one place that changes both, and it reports
 * which paragraphs changed so that a cached layout can follow. It relies on its caller to pass
 * positions through Snap and new text through Normalize first.
 */
#include "TextBuffer.h"

#include <algorithm>

namespace plat::text {

// Even an empty text has one paragraph, starting at 0, so a lookup for position 0 finds an index.
TextBuffer::TextBuffer() : starts_{0} {}

int TextBuffer::ParagraphLength(int index) const {
    // The 2 is the CR LF before the next start. In "ab\r\ncd" the starts are 0 and 4, giving 4 - 2
    // - 0 = 2 and, for the last paragraph, 6 - 4 = 2.
    const int end = index + 1 < ParagraphCount() ? starts_[index + 1] - 2 : Length();
    return end - starts_[index];
}

int TextBuffer::ParagraphOf(int pos) const {
    const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
    return static_cast<int>(it - starts_.begin()) - 1;
}

int TextBuffer::Snap(int pos) const {
    pos = std::clamp(pos, 0, Length());
    if (pos > 0 && pos < Length() && text_[pos - 1] == L'\r' && text_[pos] == L'\n') {
        --pos;
    }
    return pos;
}

int TextBuffer::Next(int pos) const {
    if (pos >= Length()) {
        return Length();
    }
    if (text_[pos] == L'\r' && pos + 1 < Length() && text_[pos + 1] == L'\n') {
        return pos + 2;
    }
    return pos + 1;
}

int TextBuffer::Previous(int pos) const {
    if (pos <= 0) {
        return 0;
    }
    if (pos >= 2 && text_[pos - 1] == L'\n' && text_[pos - 2] == L'\r') {
        return pos - 2;
    }
    return pos - 1;
}

ParagraphChange TextBuffer::Replace(int pos, int count, std::wstring_view with) {
    ParagraphChange change;
    change.first = ParagraphOf(pos);
    const int end = pos + count;
    const int delta = static_cast<int>(with.size()) - count;
    // Starts inside (pos, end] lose their CR LF.
    auto from = std::upper_bound(starts_.begin(), starts_.end(), pos);
    // Deleting the first CR LF of "ab\r\ncd\r\nef" (pos 2, count 2) takes start 4 out and moves
    // start 8 to 6.
    auto to = std::upper_bound(from, starts_.end(), end);
    change.removed = static_cast<int>(to - from);
    for (auto it = to; it != starts_.end(); ++it) {
        *it += delta;
    }
    std::vector<int> added;
    for (size_t i = 0; i + 1 < with.size(); ++i) {
        if (with[i] == L'\r' && with[i + 1] == L'\n') {
            added.push_back(pos + static_cast<int>(i) + 2);
        }
    }
    change.inserted = static_cast<int>(added.size());
    const auto at = starts_.erase(from, to);
    // The new starts go where the old ones were, after `pos` and before the shifted ones, which
    // keeps the list sorted.
    starts_.insert(at, added.begin(), added.end());
    text_.replace(static_cast<size_t>(pos), static_cast<size_t>(count), with);
    return change;
}

std::wstring TextBuffer::Normalize(std::wstring_view text, bool multiline) {
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring_view::npos) {
        text = text.substr(0, nul);
    }
    std::wstring out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' || c == L'\n') {
            if (!multiline) {
                break;
            }
            out += L"\r\n";
            // The LF of a pair is skipped, as the CR has already written both; "\n\n" still gives
            // two breaks.
            if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') {
                ++i;
            }
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace plat::text
