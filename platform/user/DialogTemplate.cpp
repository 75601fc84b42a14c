// Dialog templates from the program's resource files: one line for the dialog, one per control.
//
//   dialog <id> "<title>" <width> <height>
//   <kind> <id> "<text>" <x> <y> <width> <height> [style ...]
//
// Kinds name a control class and its usual styles (the table below); a style is a name of the
// table or a number (decimal or 0x hex) ORed in. Coordinates are pixels. '#' starts a comment line.

#include <platform/dialogs.h>
#include <platform/files.h>
#include <platform/fs_path.h>
#include <platform/numbers.h>
#include <platform/text.h>

#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

namespace plat {
namespace {

// Every kind includes these, so a control is created visible and appears together with its dialog.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

struct Kind {
    const char* name;
    const wchar_t* className;
    DWORD style;
};
// Several kinds share a class and differ only in style bits. The style words of a template line
// are ORed onto these, so a line can add bits but cannot take away one that its kind sets.
constexpr Kind kKinds[] = {
    {"static", L"Static", kChild | SS_LEFT},
    {"button", L"Button", kChild | WS_TABSTOP | BS_PUSHBUTTON},
    {"defbutton", L"Button", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON},
    {"checkbox", L"Button", kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
    {"radio", L"Button", kChild | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {"groupbox", L"Button", kChild | BS_GROUPBOX},
    {"edit", L"Edit", kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
    {"combobox", L"ComboBox", kChild | WS_TABSTOP | CBS_DROPDOWNLIST},
    {"listview", L"SysListView32", kChild | WS_TABSTOP | WS_BORDER | LVS_REPORT},
    {"progress", L"msctls_progress32", kChild},
    {"datepicker", L"SysDateTimePick32", kChild | WS_TABSTOP | DTS_SHORTDATEFORMAT},
    {"timepicker", L"SysDateTimePick32", kChild | WS_TABSTOP | DTS_TIMEFORMAT},
};

struct StyleName {
    const char* name;
    DWORD style;
};
// A name stands for the same bits whatever the kind of control, and no check is made that the
// class knows them.
constexpr StyleName kStyles[] = {
    {"group", WS_GROUP},          {"disabled", WS_DISABLED},
    {"center", SS_CENTER},        {"right", SS_RIGHT},
    {"readonly", ES_READONLY},    {"password", ES_PASSWORD},
    {"number", ES_NUMBER},        {"multiline", ES_MULTILINE},
    {"singlesel", LVS_SINGLESEL}, {"showselalways", LVS_SHOWSELALWAYS},
};

// Splits a line into words; a quoted word keeps its spaces and takes \" and \\ escapes.
bool Tokens(const std::string& line, std::vector<std::string>* out) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        std::string word;
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                // The backslash is dropped and the next character taken as it is, so \" does not
                // end the word and \n yields a plain n.
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                word += line[i++];
            }
            // The closing quote is missing, which makes the whole line invalid.
            if (i == line.size())
                return false;
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // Also reached for "", which gives an empty word; that is how a control without text keeps
        // its fields in place.
        out->push_back(word);
    }
    return true;
}

bool Number(const std::string& word, long long* value) {
    int base = 10;
    std::string_view digits = word;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *value, base);
    // All digits must be used up: "12px" stops at the p and is refused instead of being read as
    // 12.
    return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

bool Style(const std::string& word, DWORD* style) {
    for (const auto& s : kStyles) {
        if (word == s.name) {
            *style |= s.style;
            return true;
        }
    }
    long long n = 0;
    if (!Number(word, &n) || n < 0 || n > 0xFFFFFFFFLL)
        return false;
    *style |= static_cast<DWORD>(n);
    return true;
}

// "<id> <text> n1 .. nCount" from `words` starting at 1.
bool Fields(const std::vector<std::string>& words, size_t count, int* id, std::wstring* text,
            long long* numbers) {
    // Counts the kind or "dialog" word, the id and the text before the numbers. A control with
    // four numbers needs 7 words, and its styles start at index 7.
    if (words.size() < 3 + count)
        return false;
    long long n = 0;
    // An id must fit 16 bits because WM_COMMAND carries it in the low word of wParam.
    if (!Number(words[1], &n) || n < 0 || n > 0xFFFF)
        return false;
    *id = static_cast<int>(n);
    if (!Utf8ToWideStrict(words[2], *text))
        return false;
    for (size_t i = 0; i < count; ++i) {
        // The 16-bit range also keeps the later sum of position and size far from overflowing a
        // LONG.
        if (!Number(words[3 + i], &numbers[i]) || numbers[i] < -32768 || numbers[i] > 32767)
            return false;
    }
    return true;
}

std::mutex g_folderLock;
std::filesystem::path g_folder;

std::filesystem::path Folder() {
    std::lock_guard lock(g_folderLock);
    // A folder set by the program wins; setting an empty path brings back the default, "Dialogs"
    // beside the executable.
    if (!g_folder.empty())
        return g_folder;
    wchar_t self[4096];
    const DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    return PathFromWide(std::wstring_view(self, n)).parent_path() / "Dialogs";
}

} // namespace

bool ParseDialogTemplate(const std::string& text, DialogTemplate* out, std::string* error) {
    // Lines are collected here and moved to *out only at the end, so a failed parse leaves the
    // caller's template untouched.
    DialogTemplate result;
    bool haveDialog = false;
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in an error matches the line in an
    // editor.
    for (int number = 1; std::getline(lines, line); ++number) {
        std::vector<std::string> words;
        const bool tokens = Tokens(line, &words);
        if (tokens && (words.empty() || words[0].starts_with("#")))
            continue;
        bool ok = tokens;
        long long n[4] = {};
        if (ok && words[0] == "dialog") {
            // Exactly five words: a dialog line takes no styles, and a second one is refused.
            ok = !haveDialog && words.size() == 5 &&
                 Fields(words, 2, &result.id, &result.title, n) && n[0] > 0 && n[1] > 0;
            result.size = SIZE{static_cast<LONG>(n[0]), static_cast<LONG>(n[1])};
            haveDialog = ok;
        } else if (ok) {
            const Kind* kind = nullptr;
            for (const auto& k : kKinds)
                kind = words[0] == k.name ? &k : kind;
            DialogItem item;
            // The dialog line has to come before any control. Positions may be negative, sizes may
            // not.
            ok = haveDialog && kind && Fields(words, 4, &item.id, &item.text, n) && n[2] >= 0 &&
                 n[3] >= 0;
            if (ok) {
                item.className = kind->className;
                item.style = kind->style;
                // The file gives a size, the rectangle holds edges: 10 20 80 24 becomes left 10,
                // top 20, right 90, bottom 44.
                item.rect = RECT{static_cast<LONG>(n[0]), static_cast<LONG>(n[1]),
                                 static_cast<LONG>(n[0] + n[2]), static_cast<LONG>(n[1] + n[3])};
                for (size_t i = 7; ok && i < words.size(); ++i)
                    ok = Style(words[i], &item.style);
                result.items.push_back(std::move(item));
            }
        }
        if (!ok) {
            if (error)
                *error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    if (!haveDialog) {
        if (error)
            *error = "no dialog line";
        return false;
    }
    *out = std::move(result);
    return true;
}

void SetDialogTemplateFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(g_folderLock);
    g_folder = folder;
}

bool LoadDialogTemplate(int id, DialogTemplate* out, std::string* error) {
    const auto path = Folder() / (std::to_string(id) + ".dlg");
    // Binary mode can leave a CR at the end of each line; Tokens skips it as a blank.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = path.string() + ": cannot be read";
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    // The id in the file must match its name: 101.dlg has to hold dialog 101. On a mismatch *out
    // is already filled, so callers may use it only after a true result. An empty why means that
    // the parse itself succeeded.
    if (!ParseDialogTemplate(text.str(), out, &why) || out->id != id) {
        if (error)
            *error = path.string() + ": " + (why.empty() ? "another dialog's id" : why);
        return false;
    }
    return true;
}

} // namespace plat
