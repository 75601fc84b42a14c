/*
 * Recognises recording file names and takes titles apart into tokens, dates and sortable start
 * keys. The name checks work at fixed positions, while titles are split at underscores, so a
 * caller passes the second and third tokens on to RecordingStartKey. Nothing here keeps state, and
 * Part and Last cut each field to the text present, so short input gives shorter or empty fields.
 */
#include "player/recordings/RecordingName.h"

#include <cwctype>

namespace {

wchar_t Lower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Folds only A to Z, so the result does not depend on the locale.
bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

// `count` characters from `at`, cut to what the text has.
std::wstring_view Part(std::wstring_view text, size_t at, size_t count) {
    // substr throws when the start lies beyond the end, so such a field becomes empty here.
    if (at >= text.size())
        return {};
    return text.substr(at, count);
}

std::wstring_view Last(std::wstring_view text, size_t count) {
    return text.size() <= count ? text : text.substr(text.size() - count);
}

} // namespace

bool IsRecordingFileName(std::wstring_view name) {
    if (name.size() != kRecordingNameLength)
        return false;
    const std::wstring_view prefix = name.substr(0, 3);
    return (EqualNoCase(prefix, L"QEL") || EqualNoCase(prefix, L"KRV")) &&
           EqualNoCase(name.substr(name.size() - 4), L"h264");
}

// A name too short to reach position 20 also gives true, so ask this only after
// IsRecordingFileName has accepted the name.
bool IsPerChannelFileName(std::wstring_view name) {
    return !EqualNoCase(Part(name, 20, 2), L"N0");
}

size_t RecordingTitleTokens(std::wstring_view title, std::wstring_view* tokens, size_t max) {
    size_t count = 0;
    size_t at = 0;
    while (at < title.size()) {
        while (at < title.size() && title[at] == L'_')
            ++at;
        const size_t start = at;
        while (at < title.size() && title[at] != L'_')
            ++at;
        if (at > start) {
            // Counting goes on past `max`, which lets a call with null and 0 measure the title
            // first.
            if (count < max)
                tokens[count] = title.substr(start, at - start);
            ++count;
        }
    }
    return count;
}

std::vector<std::wstring> SplitRecordingTitle(std::wstring_view title) {
    std::vector<std::wstring_view> views(RecordingTitleTokens(title, nullptr, 0));
    RecordingTitleTokens(title, views.data(), views.size());
    return std::vector<std::wstring>(views.begin(), views.end());
}

int AtoiPrefix(std::wstring_view text) {
    size_t at = 0;
    while (at < text.size() && std::iswspace(static_cast<wint_t>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == L'+' || text[at] == L'-')) {
        negative = text[at] == L'-';
        ++at;
    }
    int value = 0;
    // Nine digits reach at most 999999999, which fits an int, so the sum cannot overflow.
    for (int digits = 0; at < text.size() && text[at] >= L'0' && text[at] <= L'9' && digits < 9;
         ++at, ++digits)
        value = value * 10 + (text[at] - L'0');
    return negative ? -value : value;
}

// Each field stays below the step of the next larger one, so for digit tokens keys sort by time.
// "20240131" and "235959" give 2024000131235959, with two spare zeros between year and month.
uint64_t RecordingStartKey(std::wstring_view date, std::wstring_view time) {
    const int64_t year = AtoiPrefix(Part(date, 0, 4));
    const int64_t month = AtoiPrefix(Part(date, 4, 2));
    const int64_t day = AtoiPrefix(Last(date, 2));
    const int64_t hour = AtoiPrefix(Part(time, 0, 2));
    const int64_t minute = AtoiPrefix(Part(time, 2, 2));
    const int64_t second = AtoiPrefix(Last(time, 2));
    const int64_t key = year * 1000000000000LL + month * 100000000LL + day * 1000000LL +
                        hour * 10000LL + minute * 100LL + second;
    return static_cast<uint64_t>(key);
}
