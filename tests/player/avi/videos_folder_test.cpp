// The default output folder: the videos folder of the user's folder settings, ~/Videos, or home.
#include "player/avi/VideosFolder.h"

#include "platform/media/media_tools.h"

#include <platform/text.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope and puts the earlier state back at its end, so that
// later tests in the same process see what they would have seen before.
class Environment {
public:
    Environment(const char* name, const std::string& value) : m_name(name) {
        // Copied before setenv, which may invalidate the pointer getenv returned; an empty
        // optional means the variable was not set, which differs from set to "".
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~Environment() {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(UserVideosFolder, FollowsTheUsersFolderSettings) {
    qeltest::TempDir home("videos-home");
    const fs::path config = home / "config";
    fs::create_directories(config);
    Environment h("HOME", home.path.string());
    Environment x("XDG_CONFIG_HOME", config.string());
    struct Case {
        const char* name;
        const char* line;            // of user-dirs.dirs, null: no file
        const char* make;            // folder made under home, null: none
        const char* expectUnderHome; // "" for home itself
    };
    const Case cases[] = {
        {"settings name a folder", "XDG_VIDEOS_DIR=\"$HOME/Filme\"", "Filme", "/Filme"},
        {"absolute folder", nullptr, nullptr, nullptr}, // filled below
        {"settings name a missing folder", "XDG_VIDEOS_DIR=\"$HOME/Gone\"", "Videos", "/Videos"},
        {"no settings, ~/Videos", nullptr, "Videos", "/Videos"},
        {"nothing at all", nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Folders and settings left by the case before would otherwise decide this one's result.
        fs::remove_all(home / "Filme");
        fs::remove_all(home / "Videos");
        fs::remove(config / "user-dirs.dirs");
        std::string expect;
        // Three nulls mark this case; "nothing at all" has "" as its expectation, not null, and so
        // takes the other branch.
        if (!c.line && !c.make && !c.expectUnderHome) { // an absolute path in the settings
            const fs::path elsewhere = home / "elsewhere";
            fs::create_directories(elsewhere);
            std::ofstream(config / "user-dirs.dirs")
                << "# comment\nXDG_VIDEOS_DIR=\"" << elsewhere.string() << "\"\n";
            expect = elsewhere.string();
        } else {
            // Another key comes first, so the lookup has to pass over it. The temporary stream
            // closes at the end of the statement, before UserVideosFolder() runs.
            if (c.line)
                std::ofstream(config / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"$HOME/M\"\n"
                                                         << c.line << "\n";
            if (c.make)
                fs::create_directories(home / c.make);
            expect = home.path.string() + c.expectUnderHome;
        }
        EXPECT_EQ(UserVideosFolder(), plat::Utf8ToWide(expect));
    }
}

} // namespace
