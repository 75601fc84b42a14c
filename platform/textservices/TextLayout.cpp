/*
 * Breaks each paragraph into lines by character widths and answers questions between text
 * positions, lines and x offsets. Changes to font, wrap width or password character mark all
 * paragraphs stale, while Apply marks just those an edit touched. Update then lays out the stale
 * ones and rebuilds the running line numbers that Line and LineOf search. The queries take the
 * buffer as an argument, so it must be the same one, unchanged since Update.
 */
#include "TextLayout.h"

#include <algorithm>

namespace plat::text {

namespace {
constexpr int kTabColumns = 8;
}

TextLayout::TextLayout() : dc_(CreateCompatibleDC(nullptr)), widths_(0x10000, -1) {}

TextLayout::~TextLayout() {
    if (dc_ != nullptr) {
        // GDI does not delete a font that is selected into a device context, so the first font
        // goes back in before ours is deleted.
        if (oldFont_ != nullptr) {
            SelectObject(dc_, oldFont_);
        }
        DeleteDC(dc_);
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
}

void TextLayout::SetFont(const LOGFONTW& font) {
    HFONT made = CreateFontIndirectW(&font);
    // On failure the current font, its metrics and the cached widths all stay in use.
    if (made == nullptr) {
        return;
    }
    HGDIOBJ previous = SelectObject(dc_, made);
    // Only the first call sees the context's own font; later ones get back our previous font,
    // which is deleted below.
    if (oldFont_ == nullptr) {
        oldFont_ = previous;
    }
    if (font_ != nullptr) {
        DeleteObject(font_);
    }
    font_ = made;
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(dc_, &metrics)) {
        lineHeight_ = std::max<int>(1, metrics.tmHeight);
        ascent_ = metrics.tmAscent;
        aveWidth_ = std::max<int>(1, metrics.tmAveCharWidth);
    }
    // Cached widths belong to the font they were measured in.
    std::fill(widths_.begin(), widths_.end(), -1);
    wideWidths_.clear();
    Invalidate();
}

void TextLayout::SetWrapWidth(int width) {
    width = std::max(width, 0);
    if (width != wrapWidth_) {
        wrapWidth_ = width;
        Invalidate();
    }
}

void TextLayout::SetPasswordChar(wchar_t ch) {
    if (ch != password_) {
        password_ = ch;
        Invalidate();
    }
}

void TextLayout::Invalidate() {
    for (Paragraph& para : paragraphs_) {
        para.valid = false;
    }
    linesStale_ = true;
}

void TextLayout::Apply(const ParagraphChange& change) {
    // The cache does not hold this paragraph yet, as before the first Update, which will see the
    // differing count and start afresh.
    if (change.first >= static_cast<int>(paragraphs_.size())) {
        linesStale_ = true;
        return;
    }
    const auto first = paragraphs_.begin() + change.first;
    // The edited paragraph itself is replaced too, hence the + 1 here and below: with removed 1
    // and inserted 3, two entries go and four stale ones come, matching the buffer's new count.
    const int erase =
        std::min<int>(change.removed + 1, static_cast<int>(paragraphs_.end() - first));
    const auto at = paragraphs_.erase(first, first + erase);
    paragraphs_.insert(at, static_cast<size_t>(change.inserted + 1), Paragraph{});
    linesStale_ = true;
}

int TextLayout::CharWidth(wchar_t ch) const {
    if (static_cast<uint32_t>(ch) < widths_.size()) {
        short& cached = widths_[static_cast<size_t>(ch)];
        if (cached < 0) {
            SIZE size{};
            GetTextExtentPoint32W(dc_, &ch, 1, &size);
            // Negative widths are cut to 0 because -1 marks a width not yet measured.
            cached = static_cast<short>(std::clamp<LONG>(size.cx, 0, 0x7FFF));
        }
        return cached;
    }
    const auto it = wideWidths_.find(ch);
    if (it != wideWidths_.end()) {
        return it->second;
    }
    SIZE size{};
    GetTextExtentPoint32W(dc_, &ch, 1, &size);
    wideWidths_[ch] = size.cx;
    return size.cx;
}

wchar_t TextLayout::Shown(wchar_t ch) const {
    if (password_ != 0) {
        return password_;
    }
    return ch;
}

int TextLayout::Advance(wchar_t ch, int x) const {
    if (password_ == 0 && ch == L'\t') {
        const int tab = aveWidth_ * kTabColumns;
        // The distance to the next tab stop, never 0. With an average width of 7 the stops are 56
        // apart: at x 60 a tab takes 52, at x 56 a full 56. So x must be counted from the line's
        // start.
        return tab - x % tab;
    }
    return CharWidth(Shown(ch));
}

// Fills lines greedily and breaks after the last space, or before the current character if the
// line has none. With a wrap width of 50 and characters 10 wide, "ab cdef" overflows at "e": the
// line breaks at offset 3, "cd" carries over 20, and the starts are 0 and 3.
void TextLayout::LayOut(const TextBuffer& buffer, int index, Paragraph& para) const {
    const wchar_t* text = buffer.Text().data() + buffer.ParagraphStart(index);
    const int length = buffer.ParagraphLength(index);
    para.lineStarts.assign(1, 0);
    para.width = 0;
    int x = 0;
    int lineStart = 0;
    int breakAt = -1; // offset after the last space of the line
    int xAtBreak = 0;
    for (int i = 0; i < length; ++i) {
        const wchar_t ch = Shown(text[i]);
        int advance = Advance(text[i], x);
        const bool space = ch == L' ' || ch == L'\t';
        // A space or tab never starts a new line but may hang past the wrap width. The test on
        // lineStart leaves at least one character on each line, however narrow the wrap.
        if (wrapWidth_ > 0 && !space && x + advance > wrapWidth_ && i > lineStart) {
            int next = i;
            int carried = 0;
            if (breakAt > lineStart) {
                next = breakAt;
                // No tab can lie after the last break point, so the carried width stays right at
                // its new x.
                carried = x - xAtBreak;
            }
            para.width = std::max(para.width, next == i ? x : xAtBreak);
            para.lineStarts.push_back(next);
            lineStart = next;
            breakAt = -1;
            x = carried;
            advance = Advance(text[i], x);
        }
        x += advance;
        if (space) {
            breakAt = i + 1;
            xAtBreak = x;
        }
    }
    para.width = std::max(para.width, x);
    para.valid = true;
}

void TextLayout::Update(const TextBuffer& buffer) {
    const int count = buffer.ParagraphCount();
    // Apply keeps the counts equal; any other difference drops the whole cache.
    if (static_cast<int>(paragraphs_.size()) != count) {
        paragraphs_.assign(static_cast<size_t>(count), Paragraph{});
        linesStale_ = true;
    }
    for (int i = 0; i < count; ++i) {
        if (!paragraphs_[i].valid) {
            LayOut(buffer, i, paragraphs_[i]);
            linesStale_ = true;
        }
    }
    if (!linesStale_) {
        return;
    }
    lineBase_.resize(static_cast<size_t>(count));
    int lines = 0;
    widest_ = 0;
    for (int i = 0; i < count; ++i) {
        // Sums of the line counts before each paragraph: with 2, 1 and 3 lines they are 0, 2 and
        // 3.
        lineBase_[i] = lines;
        lines += static_cast<int>(paragraphs_[i].lineStarts.size());
        widest_ = std::max(widest_, paragraphs_[i].width);
    }
    totalLines_ = std::max(lines, 1);
    linesStale_ = false;
}

LineRef TextLayout::Line(const TextBuffer& buffer, int line) const {
    line = std::clamp(line, 0, totalLines_ - 1);
    const auto it = std::upper_bound(lineBase_.begin(), lineBase_.end(), line);
    const int para = static_cast<int>(it - lineBase_.begin()) - 1;
    const Paragraph& p = paragraphs_[para];
    const int inPara = line - lineBase_[para];
    const int start = p.lineStarts[inPara];
    const int end = inPara + 1 < static_cast<int>(p.lineStarts.size())
                        ? p.lineStarts[inPara + 1]
                        : buffer.ParagraphLength(para);
    return {buffer.ParagraphStart(para) + start, end - start};
}

int TextLayout::LineOf(const TextBuffer& buffer, int pos) const {
    const int para = buffer.ParagraphOf(pos);
    const Paragraph& p = paragraphs_[para];
    const int offset = pos - buffer.ParagraphStart(para);
    // A position at a wrap point counts as the start of the later line, not the end of the earlier
    // one.
    const auto it = std::upper_bound(p.lineStarts.begin(), p.lineStarts.end(), offset);
    return lineBase_[para] + static_cast<int>(it - p.lineStarts.begin()) - 1;
}

int TextLayout::XOf(const TextBuffer& buffer, const LineRef& line, int pos) const {
    const wchar_t* text = buffer.Text().data();
    // A position past the line gives the line's full width, one before it gives 0.
    const int end = std::min(pos, line.start + line.length);
    int x = 0;
    for (int i = line.start; i < end; ++i) {
        x += Advance(text[i], x);
    }
    return x;
}

int TextLayout::PosAtX(const TextBuffer& buffer, const LineRef& line, int x) const {
    const wchar_t* text = buffer.Text().data();
    int left = 0;
    for (int i = line.start; i < line.start + line.length; ++i) {
        const int advance = Advance(text[i], left);
        // The left half of a character, rounded up, means the position before it: for a width of
        // 7, x 0 to 3 stay before and 4 goes after. An x beyond the line gives the line's end.
        if (x < left + advance / 2 + (advance % 2)) {
            return i;
        }
        left += advance;
    }
    // A wrapped line ends before its last (breaking) character's successor line.
    return line.start + line.length;
}

} // namespace plat::text
