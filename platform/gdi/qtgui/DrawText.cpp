// DrawTextW: prefixes, line breaks, word wrapping, end ellipsis, alignment, measuring.

#include "FontMap.h"
#include "Paint.h"
#include "TextRender.h"

#include <algorithm>
#include <cwchar>

using namespace plat::gdi;

namespace {

// Removes '&' prefixes ("&&" is a literal '&') and returns the index of the mnemonic.
TextRun StripPrefixes(const QString& text) {
    // The index refers to the stripped text, and the first mnemonic wins. "Save && E&xit" becomes
    // "Save & Exit" with underline 8, the x. A lone '&' at the end has nothing to mark and stays
    // as text.
    TextRun run;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            if (text[i] != u'&' && run.underline < 0)
                run.underline = int(run.text.size());
        }
        run.text.append(text[i]);
    }
    return run;
}

bool BreaksAnywhere(QChar c) {
    return c.unicode() >= 0x2E80; // ideographs and kana break between characters
}

// Greedy wrapping at spaces (and between ideographs); a word wider than the line stays whole.
std::vector<TextRun> Wrap(const TextRun& paragraph, const QFont& font, int width) {
    // Each round of the outer loop makes one line, growing it piece by piece: a space, a single
    // ideograph or a whole word. If "The quick" fits but "The quick fox" does not, the last break
    // is 10, after the space; the line is trimmed to "The quick" and the next one starts at "fox".
    std::vector<TextRun> lines;
    const QString& s = paragraph.text;
    qsizetype start = 0;
    while (start < s.size()) {
        qsizetype lastBreak = -1; // end of the longest piece that fits
        qsizetype i = start;
        while (i < s.size()) {
            qsizetype next = i;
            if (s[i] == u' ') {
                next = i + 1;
            } else if (BreaksAnywhere(s[i])) {
                next = i + 1;
            } else {
                while (next < s.size() && s[next] != u' ' && !BreaksAnywhere(s[next]))
                    ++next;
            }
            QString piece = s.mid(start, next - start);
            // Trailing spaces do not count towards the width, so a word that just fits is not
            // pushed down by the space after it.
            while (piece.endsWith(u' '))
                piece.chop(1);
            // The second condition lets the first piece through whatever its width; that is what
            // keeps an overlong word whole instead of looping without progress.
            if (TextWidth(font, piece) > width && lastBreak > start)
                break;
            lastBreak = next;
            i = next;
        }
        if (lastBreak <= start)
            lastBreak = std::max(i, start + 1);
        TextRun line;
        line.text = s.mid(start, lastBreak - start);
        while (line.text.endsWith(u' '))
            line.text.chop(1);
        // The mnemonic belongs to the one line whose range holds it, and its index is made
        // relative to that line's start.
        if (paragraph.underline >= start && paragraph.underline < lastBreak)
            line.underline = int(paragraph.underline - start);
        lines.push_back(line);
        start = lastBreak;
        // Spaces at the break are swallowed, so a wrapped line does not begin with an indent.
        while (start < s.size() && s[start] == u' ')
            ++start;
    }
    // An empty paragraph still takes up one line, which keeps blank lines in the text height.
    if (lines.empty())
        lines.push_back(TextRun{});
    return lines;
}

// Cuts the line and appends "..." so that it fits `width`; never wider than `width`.
void EndEllipsis(TextRun& line, const QFont& font, int width) {
    if (TextWidth(font, line.text) <= width)
        return;
    // Tries fewer dots each time. If even "..." alone is too wide, the text has been cut to
    // nothing and the next round tries "..", down to no dots at all for a very narrow box.
    for (QString dots :
         {QStringLiteral("..."), QStringLiteral(".."), QStringLiteral("."), QString()}) {
        QString text = line.text;
        while (!text.isEmpty() && TextWidth(font, text + dots) > width)
            text.chop(1);
        if (TextWidth(font, text + dots) <= width) {
            // The marked character was cut away; without this the underline would fall on a dot or
            // past the end.
            if (line.underline >= text.size())
                line.underline = -1;
            line.text = text + dots;
            return;
        }
    }
}

// Turns the raw string into lines in a fixed order: prefixes, paragraphs, wrapping, ellipsis.
// Prefixes go first so that the widths measured later are those of the text really drawn.
std::vector<TextRun> Layout(const QString& source, UINT format, const QFont& font, int width) {
    QString text = source;
    TextRun whole;
    if (format & DT_NOPREFIX) {
        whole.text = text;
    } else {
        whole = StripPrefixes(text);
        if (format & DT_HIDEPREFIX)
            whole.underline = -1;
    }
    std::vector<TextRun> paragraphs;
    if (format & DT_SINGLELINE) {
        whole.text.remove(u'\r');
        whole.text.remove(u'\n');
        paragraphs.push_back(whole);
    } else {
        qsizetype start = 0;
        const QString& s = whole.text;
        // Runs one step past the last character so that the final paragraph, which has no line
        // break after it, is added too.
        for (qsizetype i = 0; i <= s.size(); ++i) {
            if (i < s.size() && s[i] != u'\r' && s[i] != u'\n')
                continue;
            TextRun p;
            p.text = s.mid(start, i - start);
            if (whole.underline >= start && whole.underline < i)
                p.underline = int(whole.underline - start);
            paragraphs.push_back(p);
            // "\r\n" is one break: in "a\r\nb" the pair is skipped together and the next paragraph
            // starts at 3. Without this an empty line would appear between a and b.
            if (i + 1 < s.size() && s[i] == u'\r' && s[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    std::vector<TextRun> lines;
    for (const TextRun& p : paragraphs) {
        // DT_SINGLELINE overrides DT_WORDBREAK.
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            for (TextRun& l : Wrap(p, font, width))
                lines.push_back(std::move(l));
        } else {
            lines.push_back(p);
        }
    }
    // The ellipsis applies to each line, not just the last. The width is clamped because an
    // inverted rectangle would give a negative one that no text can fit.
    if (format & DT_END_ELLIPSIS)
        for (TextRun& l : lines)
            EndEllipsis(l, font, std::max(0, width));
    return lines;
}

} // namespace

// Measures and draws through the same layout, so a DT_CALCRECT call predicts the size of a later
// draw with the same width and flags. Null text is accepted only with count 0. The result is a
// height and stays 0 for empty text.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    if (!rect || (!text && count != 0))
        return 0;
    int result = 0;
    Draw(dc, [&](DcObject& d, Canvas& c) {
        const QString s = ToQString(text, count);
        if (s.isEmpty()) {
            if (format & DT_CALCRECT) {
                rect->right = rect->left;
                rect->bottom = rect->top;
            }
            return TRUE;
        }
        const QFont font = CurrentFont(d);
        const TEXTMETRICW tm = CurrentMetrics(d);
        const int lineHeight =
            tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
        const int width = rect->right - rect->left;
        const std::vector<TextRun> lines = Layout(s, format, font, width);
        const int total = lineHeight * int(lines.size());
        std::vector<int> widths;
        widths.reserve(lines.size());
        int widest = 0;
        for (const TextRun& l : lines) {
            widths.push_back(TextWidth(font, l.text));
            widest = std::max(widest, widths.back());
        }

        // Only right and bottom change; the top left corner stays as the anchor. Nothing is drawn
        // and the clip is not touched.
        if (format & DT_CALCRECT) {
            rect->right = rect->left + widest;
            rect->bottom = rect->top + total;
            result = total;
            return TRUE;
        }
        int top = rect->top;
        const bool single = format & DT_SINGLELINE;
        // Vertical alignment works only for single-line text. With top 10, bottom 50 and line
        // height 16, the text starts at 10 + (40 - 16) / 2 = 22. Text taller than the box starts
        // above it.
        if (single && (format & DT_VCENTER))
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (single && (format & DT_BOTTOM))
            top = rect->bottom - lineHeight;
        // Narrows the clip of this call's canvas only, and must come before the first line is
        // rendered.
        if (!(format & DT_NOCLIP))
            c.IntersectClip(ToDevice(d, *rect));
        const bool opaque = d.state.bkMode == OPAQUE;
        int y = top;
        for (size_t i = 0; i < lines.size(); ++i) {
            const TextRun& l = lines[i];
            const int w = widths[i];
            int x = rect->left;
            // DT_CENTER is tested first and wins if both flags are set. A width of 100 and a line
            // of 30 leave 35 on the left.
            if (format & DT_CENTER)
                x = rect->left + (width - w) / 2;
            else if (format & DT_RIGHT)
                x = rect->right - w;
            const POINT at = ToDevice(d, x, y);
            RenderLine(d, c, at.x, at.y, l, font, opaque, w);
            y += lineHeight;
        }
        // For centred or bottom-aligned single lines the height runs from the rectangle's top to
        // the text's lower edge: in the example above, 22 - 10 + 16 = 28.
        result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - rect->top + total : total;
        return TRUE;
    });
    return result;
}

// Applies the margins by drawing into a narrowed copy of the rectangle. Parameters whose cbSize
// does not match are ignored, and the call becomes a plain DrawTextW.
int DrawTextExW(HDC dc, LPWSTR text, int count, LPRECT rect, UINT format, DRAWTEXTPARAMS* params) {
    if (params && params->cbSize == sizeof(DRAWTEXTPARAMS)) {
        RECT inner = *rect;
        inner.left += params->iLeftMargin;
        inner.right -= params->iRightMargin;
        const int height = DrawTextW(dc, text, count, &inner, format);
        if (format & DT_CALCRECT) {
            // Adds the right margin back; the left one is already in inner.left. With left 0,
            // margins 4 and 6 and text 50 wide, inner.right is 54 and the caller gets 60.
            rect->right = inner.right + params->iRightMargin;
            rect->bottom = inner.bottom;
        }
        // Reports the length of the whole input, even where an ellipsis or the clip hid part of
        // it. A negative count means terminated text, so its length is measured.
        params->uiLengthDrawn = UINT(count < 0 && text ? std::wcslen(text) : std::max(count, 0));
        return height;
    }
    return DrawTextW(dc, text, count, rect, format);
}
