// Line breaking and measuring of the engine's text in one font. Widths come from our GDI text
// calls (whole-pixel advances that add up), so what is measured is what ExtTextOutW draws.
// Paragraph layouts are cached and only the paragraphs an edit touched are laid out again.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "TextBuffer.h"
#include "platform/gdi.h"

namespace plat::text {

struct LineRef {
    int start = 0;  // text position of the line's first character
    int length = 0; // characters on the line, without the paragraph's CR LF
};

class TextLayout {
public:
    TextLayout();
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The font (the layout owns it) and how to break: width <= 0 means no wrapping.
    void SetFont(const LOGFONTW& font);
    HFONT Font() const { return font_; }
    void SetWrapWidth(int width);
    void SetPasswordChar(wchar_t ch);
    wchar_t PasswordChar() const { return password_; }
    void Invalidate();
    void Apply(const ParagraphChange& change);

    int LineHeight() const { return lineHeight_; }
    int Ascent() const { return ascent_; }
    int AverageCharWidth() const { return aveWidth_; }

    // Lays out what is stale; the other queries assume it was called after the last change.
    void Update(const TextBuffer& buffer);
    int LineCount() const { return totalLines_; }
    LineRef Line(const TextBuffer& buffer, int line) const;
    int LineOf(const TextBuffer& buffer, int pos) const;
    int WidestLine() const { return widest_; }

    // The shown character (the password character or a tab's space) and advance widths.
    wchar_t Shown(wchar_t ch) const;
    int Advance(wchar_t ch, int x) const;
    // x of `pos` on its line (from the line's start) and the position nearest to x.
    int XOf(const TextBuffer& buffer, const LineRef& line, int pos) const;
    int PosAtX(const TextBuffer& buffer, const LineRef& line, int x) const;

private:
    struct Paragraph {
        bool valid = false;
        std::vector<int> lineStarts; // offsets in the paragraph, first is 0
        int width = 0;
    };
    int CharWidth(wchar_t ch) const;
    void LayOut(const TextBuffer& buffer, int index, Paragraph& para) const;

    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    int wrapWidth_ = 0;
    wchar_t password_ = 0;
    int lineHeight_ = 16;
    int ascent_ = 13;
    int aveWidth_ = 7;
    mutable std::vector<short> widths_; // characters below 0x10000; -1 unknown
    mutable std::unordered_map<wchar_t, int> wideWidths_;
    std::vector<Paragraph> paragraphs_;
    std::vector<int> lineBase_; // first line of each paragraph
    int totalLines_ = 1;
    int widest_ = 0;
    bool linesStale_ = true;
};

} // namespace plat::text
