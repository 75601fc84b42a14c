// File-type registration checked with the desktop's own tools.
#include "foundations/FileType.h"
#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <platform/files.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using testing_support::TempFolder;

// Runs a command and returns its output, with error output mixed in and the newlines at the end
// removed. If the pipe cannot be opened, the result is empty and the status is not written, so
// callers start it at -1.
std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int rc = ::pclose(pipe);
    // A command ended by a signal has no exit code and is reported as -1.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The shell's "command -v" prints something only for a command it finds, so empty output means the
// tool is missing.
bool Have(const char* tool) {
    return Shell(std::string("command -v ") + tool) != "";
}

class FileType : public ::testing::Test {
protected:
    // Points the user's data and configuration folders into the temporary folder, so that
    // registering does not touch the real desktop settings. The tools started by Shell inherit
    // these variables and look in the same place. The desktop's name is unset so that xdg-mime
    // does not choose its behaviour by the session the test runs in.
    void SetUp() override {
        if (!Have("desktop-file-validate") || !Have("xdg-mime") || !Have("update-mime-database"))
            GTEST_SKIP() << "desktop-file-utils, xdg-utils or shared-mime-info missing";
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", "/usr/share", 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("DESKTOP_SESSION");
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_DATA_DIRS");
    }
    TempFolder dir;
};

TEST_F(FileType, RegisteredTypeIsSeenByTheDesktopTools) {
    ::mkdir((dir / "My Player").c_str(), 0700);
    dir.WriteFile("My Player/FileType.ico", "icon");
    // The folder's name has a space, which the Exec line has to survive. The program itself is not
    // created; only its path is registered.
    const std::string exe = dir / "My Player/TOSKPlayer";
    const CString exeW(plat::WidePathFromUtf8(exe));
    const CString folderW(plat::WidePathFromUtf8(dir / "My Player/"));

    EXPECT_FALSE(IsFileTypeRegistered(L".h264", L"toskfile"));
    RegisterFileType(L".h264", exeW, L"toskfile", folderW + L"FileType.ico, 0", L"h264 file");
    EXPECT_TRUE(IsFileTypeRegistered(L".h264", L"toskfile"));
    // Both the extension and the type name are compared without regard to case.
    EXPECT_TRUE(IsFileTypeRegistered(L".H264", L"TOSKFILE"));
    EXPECT_FALSE(IsFileTypeRegistered(L".h264", L"otherfile"));
    EXPECT_FALSE(IsFileTypeRegistered(L".avi", L"toskfile"));

    const std::string desktop = dir / "data/applications/toskfile.desktop";
    int status = -1;
    const std::string validation = Shell("desktop-file-validate '" + desktop + "'", &status);
    EXPECT_EQ(status, 0) << validation;
    EXPECT_EQ(validation, "");

    dir.WriteFile("clip.h264", "");
    // The clip is empty, so its type can only be told from the name's extension.
    EXPECT_EQ(Shell("xdg-mime query filetype '" + (dir / "clip.h264") + "'"),
              "application/x-toskfile");
    EXPECT_EQ(Shell("xdg-mime query default application/x-toskfile"), "toskfile.desktop");

    std::ifstream in(desktop);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string entry((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(entry.find("Exec=\"" + exe + "\" %f\n"), std::string::npos) << entry;
    // The ", 0" after the icon's path at registration must not reach the entry.
    EXPECT_NE(entry.find("Icon=" + (dir / "My Player/FileType.ico") + "\n"), std::string::npos)
        << entry;

    // Registering again (the player does it at every start) keeps one association.
    RegisterFileType(L".h264", exeW, L"toskfile", L"", L"h264 file");
    std::ifstream apps(dir / "config/mimeapps.list");
    const std::string list((std::istreambuf_iterator<char>(apps)), {});
    // Comparing the whole file shows that the second registration added neither a second line nor
    // a repeated entry in the list.
    EXPECT_EQ(list, "[Default Applications]\napplication/x-toskfile=toskfile.desktop;\n");
}

TEST_F(FileType, ExistingAssociationsAreKept) {
    ::mkdir((dir / "config").c_str(), 0700);
    // Another section comes first and the default section already has an entry, so the new line
    // has to join the existing section without disturbing either.
    dir.WriteFile("config/mimeapps.list", "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                                          "[Default Applications]\ntext/plain=editor.desktop;\n");
    RegisterFileType(L".h264", L"/opt/tosk/TOSKPlayer", L"toskfile", L"", L"h264 file");
    std::ifstream apps(dir / "config/mimeapps.list");
    const std::string list((std::istreambuf_iterator<char>(apps)), {});
    EXPECT_EQ(list, "[Added Associations]\ntext/plain=editor.desktop;\n\n"
                    "[Default Applications]\ntext/plain=editor.desktop;\n"
                    "application/x-toskfile=toskfile.desktop;\n");
}

TEST_F(FileType, ExecutablePathsAreQuotedForTheExecLine) {
    // Traced for one part: "b" in quotes becomes \"b\" by the Exec rules and \\"b\\" in the file.
    // The percent sign is doubled, since a single one would start a field code such as %f.
    const CString exe = L"/opt/a \"b\" $c `d` 100%/Player";
    RegisterFileType(L".h264", exe, L"toskfile", L"", L"h264 file");
    const std::string desktop = dir / "data/applications/toskfile.desktop";
    int status = -1;
    const std::string validation = Shell("desktop-file-validate '" + desktop + "'", &status);
    EXPECT_EQ(status, 0) << validation;
    std::ifstream in(desktop);
    const std::string entry((std::istreambuf_iterator<char>(in)), {});
    // Quoted for the Exec rules (\" \$ \`), then backslashes doubled for the file's string rules.
    EXPECT_NE(entry.find(R"(Exec="/opt/a \\"b\\" \\$c \\`d\\` 100%%/Player" %f)"),
              std::string::npos)
        << entry;
}

} // namespace
