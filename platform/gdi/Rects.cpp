// Rectangle helpers, MulDiv and character stepping.

#include <platform/gdi.h>

#include <algorithm>
#include <cstdint>

// Works in 64 bits so that the product of two ints cannot overflow, then adjusts the truncated
// quotient by its remainder. A zero denominator and a result outside the int range both give -1,
// which a caller cannot tell from a genuine -1. For 7 * 3 / 2 the product is 21, q is 10 and r is
// 1; 2 * 1 >= 2, so the result is 11, and -7 gives -11.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0)
        return -1;
    const int64_t product = int64_t(number) * numerator;
    int64_t q = product / denominator;
    const int64_t r = product % denominator;
    // Round half away from zero.
    if (2 * (r < 0 ? -r : r) >= (denominator < 0 ? -int64_t(denominator) : denominator))
        q += ((product < 0) != (denominator < 0)) ? -1 : 1;
    if (q > INT32_MAX || q < INT32_MIN)
        return -1;
    return int(q);
}

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dest, const RECT* src) {
    if (!dest || !src)
        return FALSE;
    *dest = *src;
    return TRUE;
}

// Each side moves, so the width changes by 2 * dx: 10..20 with dx 3 becomes 7..23. Negative
// amounts shrink, and shrinking past the middle leaves right below left, which IsRectEmpty reports
// as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    rect->left -= dx;
    rect->right += dx;
    rect->top -= dy;
    rect->bottom += dy;
    return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    return SetRect(rect, rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy);
}

// Right and bottom are exclusive, so equal sides hold no pixel. Inverted sides and a null pointer
// count as empty too.
BOOL IsRectEmpty(const RECT* rect) {
    return !rect || rect->right <= rect->left || rect->bottom <= rect->top;
}

// The overlap is built in a local, so dest may be one of the sources. Touching rectangles do not
// overlap: 0..10 and 10..20 give left 10 and right 10, so dest is zeroed and the result is FALSE.
BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    const RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
                 std::min(a->bottom, b->bottom)};
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dest);
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

// An empty source is left out, since its coordinates would otherwise stretch the bounding box.
BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    if (IsRectEmpty(a) && IsRectEmpty(b)) {
        SetRectEmpty(dest);
        return FALSE;
    }
    if (IsRectEmpty(a)) {
        *dest = *b;
        return TRUE;
    }
    if (IsRectEmpty(b)) {
        *dest = *a;
        return TRUE;
    }
    *dest = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    return TRUE;
}

// The result has to be one rectangle, so b is cut off only where it spans a full side of a;
// otherwise a is returned whole. With equal heights, 0..10 minus 6..20 gives 0..6.
BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    RECT r = *a;
    RECT i;
    if (IntersectRect(&i, a, b)) {
        // Only a cut across a whole side shrinks the rectangle.
        if (i.top == r.top && i.bottom == r.bottom) {
            // When b covers all of a, left moves to right and the emptiness test below zeroes
            // dest. A cut through the middle matches neither end and changes nothing, as two
            // pieces would remain.
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    if (IsRectEmpty(&r)) {
        SetRectEmpty(dest);
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT p) {
    return rect && p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
                   a->bottom == b->bottom
               ? TRUE
               : FALSE;
}

// Stays on the terminator, so a loop that steps with it cannot run past the end of the string.
LPWSTR CharNextW(LPCWSTR text) {
    if (!text)
        return nullptr;
    return const_cast<LPWSTR>(*text ? text + 1 : text);
}

LPWSTR CharPrevW(LPCWSTR start, LPCWSTR current) {
    if (!start || !current)
        return nullptr;
    return const_cast<LPWSTR>(current > start ? current - 1 : start);
}
