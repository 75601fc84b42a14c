// A test fixture that runs its tests under a decimal-comma locale (de_DE.UTF-8), to show that
// numbers are read and written without the process locale. The locale is built once per process
// into a private folder with localedef (Debian package "locales"), so the machine needs no
// generated locales. A test fails, rather than passes quietly, when the locale cannot be had.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace qeltest {

class DecimalCommaLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir =
            std::filesystem::temp_directory_path() / ("qel_locale_" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_dir);
        const std::string cmd = "localedef -i de_DE -f UTF-8 '" + (s_dir / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
        s_built = std::system(cmd.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    }
    void SetUp() override {
        ASSERT_TRUE(s_built) << "localedef could not build de_DE.UTF-8 (Debian package 'locales')";
        setenv("LOCPATH", s_dir.c_str(), 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "de_DE.UTF-8 not loadable";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale did not take effect";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }

private:
    static inline std::filesystem::path s_dir;
    static inline bool s_built = false;
};

} // namespace qeltest
