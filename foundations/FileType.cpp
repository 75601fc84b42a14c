/*
 * Registers a file type with the desktop by writing small text files under the user's data and
 * config folders, and tells from the generated MIME database whether an extension already belongs
 * to a type. Both entry points derive the type through the same helpers, so a name registered here
 * is the name looked up later. Registration goes in order: MIME package, MIME database refresh,
 * desktop entry, default association, desktop database refresh. The last two happen only once the
 * entry is on disk. No state is kept in memory: the query sees a registration only after the
 * refresh tool has rewritten the database.
 */
#include "foundations/FileType.h"

#include "foundations/PathNames.h"

#include <platform/files.h>
#include <platform/text.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Only an absolute path in the variable counts; an unset, empty or relative one falls back to
// HOME, and to /tmp when HOME is not absolute either. With the variable unset and HOME=/home/u,
// "/.config" gives "/home/u/.config".
std::string Home(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : "/tmp") + fallback;
}

std::string DataHome() {
    return Home("XDG_DATA_HOME", "/.local/share");
}
std::string ConfigHome() {
    return Home("XDG_CONFIG_HOME", "/.config");
}

// The file type name as a MIME subtype and file name: lower case, only [a-z0-9+.-].
std::string Identifier(const CString& fileTypeName) {
    // Works on UTF-8 bytes, so "My Type" becomes "my-type" and a two-byte letter becomes two
    // hyphens. A slash turns into a hyphen as well, which keeps the result a single path
    // component.
    std::string id;
    for (char c : plat::WideToUtf8(fileTypeName.Str())) {
        c = plat::ToLowerAscii(c);
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-';
        id += plain ? c : '-';
    }
    return id.empty() ? "file" : id;
}

std::string MimeType(const CString& fileTypeName) {
    return "application/x-" + Identifier(fileTypeName);
}

// Replaces a file by writing a temporary one beside it and renaming it over.
bool WriteAtomically(const std::string& path, const std::string& text) {
    // The folder must exist before the temporary file can be created in it. The path needs a slash
    // for the folder to be cut off; the callers' paths have one because Home returns absolute
    // paths.
    return plat::MakeFolders(path.substr(0, path.find_last_of('/'))) &&
           plat::ReplaceFileContents(path, text, 0644) == 0;
}

std::string ReadText(const std::string& path) {
    // A file that is missing or cannot be opened reads as empty text, which the callers handle
    // like an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs a tool with fixed arguments (no shell), quietly, and waits for it. Missing tools are fine.
void RunTool(const std::vector<std::string>& args) {
    // The pointers borrow the strings of `args`, which outlive the call; the list must end with a
    // null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error go to /dev/null, so the tool prints nothing into the
    // program's own streams.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // The tool is searched for along PATH. When it cannot be started there is no child to wait
    // for, and the failure is dropped.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status;
        // A signal can interrupt the wait, so it is repeated on EINTR. Waiting also reaps the
        // child and lets the refresh finish before the next step; the exit status is not looked
        // at.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Enough for element text and for attribute values in double quotes, the two places where the MIME
// package uses it.
std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool HasControl(const std::string& text) {
    // The unsigned type matters: as signed values, the bytes of non-ASCII UTF-8 letters would be
    // negative and count as control characters.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A value of a desktop entry's string keys: backslashes doubled (no control characters allowed).
std::string DesktopString(const std::string& text) {
    std::string out;
    for (char c : text)
        out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
}

// The program as the first word of an Exec line: quoted, with the characters that quoting needs
// escaped, and '%' doubled so that it is not taken for a field code.
std::string ExecProgram(const std::string& path) {
    // Two layers of escaping apply, because a reader first undoes the string escapes and then the
    // Exec quoting. A dollar sign gets one backslash here and DesktopString doubles it, so
    // /opt/a$b ends up as "/opt/a\\$b" with its quotes. A backslash in the path ends up as four.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return DesktopString(quoted + "\"");
}

// The icon file that a Windows icon reference ("C:\dir\FileType.ico, 0") names, if it exists.
std::string IconFile(const CString& icon) {
    CString file = icon;
    const int comma = file.ReverseFind(L',');
    if (comma >= 0) {
        // The tail is dropped only when it looks like an index: ", 0" and ",-101" go, while
        // "a,b.ico" stays whole because "b.ico" is no number. A comma with nothing after it stays
        // too.
        CString index = file.Mid(comma + 1);
        index.Trim();
        bool digits = !index.IsEmpty();
        for (int i = 0; i < index.GetLength(); ++i)
            digits = digits && ((index[i] >= L'0' && index[i] <= L'9') || index[i] == L'-');
        if (digits)
            file = file.Left(comma);
    }
    file.Trim();
    if (file.IsEmpty() || !PathFileExistsW(file))
        return {};
    // The path is made absolute because a desktop entry's Icon value that is not an absolute path
    // is taken for the name of a theme icon.
    wchar_t full[MAX_PATH];
    if (!GetFullPath(full, file))
        return {};
    return plat::Utf8Path(full);
}

// Sets "<type>=<entry>;" in the [Default Applications] group of mimeapps.list, keeping the rest.
void SetDefaultApplication(const std::string& type, const std::string& entry) {
    const std::string path = ConfigHome() + "/mimeapps.list";
    std::istringstream in(ReadText(path));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    const std::string setting = type + "=" + entry + ";";
    bool inGroup = false, done = false;
    // npos means the group was not found; otherwise this is the index just past the group's last
    // line.
    size_t groupEnd = std::string::npos;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        if (!lines[i].empty() && lines[i][0] == '[') {
            // A further header closes the group, so only the first [Default Applications] group is
            // searched and changed.
            if (inGroup) {
                groupEnd = i;
                break;
            }
            inGroup = lines[i] == "[Default Applications]";
            // Provisional end, right when no other group follows.
            if (inGroup)
                groupEnd = lines.size();
            continue;
        }
        // A prefix test: rfind with position 0 can match only at the start of the line. The "="
        // keeps a type from matching a longer one that begins with the same letters.
        if (inGroup && lines[i].rfind(type + "=", 0) == 0) {
            lines[i] = setting;
            done = true;
        }
    }
    if (!done) {
        if (groupEnd == std::string::npos) {
            if (!lines.empty() && !lines.back().empty())
                lines.push_back("");
            lines.push_back("[Default Applications]");
            lines.push_back(setting);
        } else {
            // After the group's last non-empty line.
            size_t at = groupEnd;
            // Steps back over blank lines so that the setting joins the group's own lines. With
            // the header at 0, a setting at 1, a blank at 2 and the next header at 3, `at` goes
            // from 3 to 2 and the blank line still separates the groups. The group's header is not
            // empty, so the loop stops there at the latest.
            while (at > 0 && lines[at - 1].empty())
                --at;
            lines.insert(lines.begin() + static_cast<long>(at), setting);
        }
    }
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    WriteAtomically(path, text);
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return plat::CompareNoCase(std::string_view(a), std::string_view(b)) == 0;
}

} // namespace

// The extension is passed with its dot: ".abc" gives the pattern "*.abc". A missing database gives
// FALSE, since no line is read.
BOOL IsFileTypeRegistered(const CString& extension, const CString& fileTypeName) {
    if (extension.IsEmpty())
        return FALSE;
    const std::string pattern = "*" + plat::WideToUtf8(extension.Str());
    const std::string type = MimeType(fileTypeName);
    // The compiled database: lines "weight:type:pattern[:flags]". The heaviest entry wins.
    std::istringstream in(ReadText(DataHome() + "/mime/globs2"));
    std::string line;
    // Below any real weight, so it also marks that nothing matched.
    int bestWeight = -1;
    std::string bestType;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t a = line.find(':');
        // Without a first colon `b` becomes npos too, so the one test below rejects lines with
        // fewer than two colons.
        const size_t b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const size_t c = line.find(':', b + 1);
        // For "50:application/x-foo:*.foo:cs" the colons are at 2, 20 and 26, so the pattern is
        // the 5 characters from 21. Without flags it runs to the end of the line.
        const std::string glob = line.substr(b + 1, c == std::string::npos ? c : c - b - 1);
        if (!SameNoCase(glob, pattern))
            continue;
        const int weight = std::atoi(line.substr(0, a).c_str());
        // Strictly greater, so among equal weights the first line in the file wins.
        if (weight > bestWeight) {
            bestWeight = weight;
            bestType = line.substr(a + 1, b - a - 1);
        }
    }
    return bestWeight >= 0 && SameNoCase(bestType, type);
}

void RegisterFileType(const CString& extension, const CString& executable,
                      const CString& fileTypeName, const CString& icon,
                      const CString& description) {
    const std::string id = Identifier(fileTypeName);
    const std::string type = MimeType(fileTypeName);
    const std::string glob = "*" + plat::WideToUtf8(extension.Str());
    const std::string comment = plat::WideToUtf8(description.Str());
    const std::string program = plat::Utf8Path(executable.GetString());
    const std::string iconFile = IconFile(icon);
    const std::string data = DataHome();

    std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        XmlEscape(type) + "\">\n    <comment>" + XmlEscape(comment) +
        "</comment>\n    <glob pattern=\"" + XmlEscape(glob) + "\"/>\n" +
        "  </mime-type>\n</mime-info>\n";
    // The tool takes the folder above "packages" and writes there the globs2 file that
    // IsFileTypeRegistered reads. A failure here does not stop the desktop entry below.
    if (!HasControl(glob) && WriteAtomically(data + "/mime/packages/" + id + ".xml", mime))
        RunTool({"update-mime-database", data + "/mime"});

    // A desktop entry cannot carry line breaks in its values.
    if (program.empty() || HasControl(program) || HasControl(comment) || HasControl(iconFile))
        return;
    // An entry needs a name, so the identifier stands in when the program's path yields none.
    const std::string name = plat::WideToUtf8(GetFileTitleOfPath(executable).Str());
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=" +
                        DesktopString(name.empty() ? id : name) + "\n";
    if (!comment.empty())
        entry += "Comment=" + DesktopString(comment) + "\n";
    // The launcher puts the path of the opened file in place of %f. The code stands outside the
    // quoted program, where field codes are expanded.
    entry += "Exec=" + ExecProgram(program) + " %f\n";
    if (!iconFile.empty())
        entry += "Icon=" + DesktopString(iconFile) + "\n";
    // NoDisplay keeps the entry out of the menus while it can still serve as a file opener.
    entry += "MimeType=" + type + ";\nNoDisplay=true\nTerminal=false\n";
    // The association comes after the entry, so mimeapps.list is not pointed at an entry that
    // could not be written.
    if (WriteAtomically(data + "/applications/" + id + ".desktop", entry)) {
        SetDefaultApplication(type, id + ".desktop");
        RunTool({"update-desktop-database", data + "/applications"});
    }
}
