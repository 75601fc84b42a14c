// The Base64 encoder against Python's base64 module, over inputs of every length up to 200
// bytes and every byte value.
#include "sdk/client/CBase64Coding.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Takes the fixed path if it can be executed; otherwise the bare name leaves the search to the
// shell's PATH.
std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// One line per input: Python's encoding of each hex-coded input.
std::vector<std::string> PythonEncode(const std::vector<std::string>& inputs) {
    // The script stands between single quotes in the shell command, so it must not contain one
    // itself. h[1:] drops the leading x of each word.
    std::string script = "import base64,sys\n"
                         "for h in sys.stdin.read().split():\n"
                         "    print(base64.b64encode(bytes.fromhex(h[1:])).decode())\n";
    char path[] = "/tmp/base64_itest_XXXXXX";
    // mkstemp replaces the X's in place, so path must be a writable array. The inputs go through a
    // file because a pipe opened with "r" carries data in one direction.
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    std::string text;
    static const char digits[] = "0123456789abcdef";
    for (const std::string& in : inputs) {
        text += 'x'; // keeps the empty input a word
        // Unsigned, so that bytes from 0x80 up give an index of 0 to 15 instead of a negative one:
        // 0xFB becomes "fb".
        for (unsigned char c : in) {
            text += digits[c >> 4];
            text += digits[c & 15];
        }
        text += '\n';
    }
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    std::string command = Python() + " -c '" + script + "' < " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    if (pipe) {
        char buffer[1024];
        std::string line;
        while (fgets(buffer, sizeof(buffer), pipe)) {
            // A line may arrive in pieces if it outgrows the buffer, so it is stored only once its
            // newline is seen.
            line += buffer;
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
                lines.push_back(line);
                line.clear();
            }
        }
        EXPECT_EQ(pclose(pipe), 0);
    }
    // pclose has waited for the command by now, so nothing still reads the file.
    unlink(path);
    return lines;
}

TEST(Base64AgainstPythonTest, EveryLengthAndByte) {
    std::vector<std::string> inputs = {"abc", "ab", "a", "", std::string(54, '6')};
    for (size_t length = 0; length <= 200; ++length) {
        std::string in;
        for (size_t i = 0; i < length; ++i)
            in += static_cast<char>((i * 37 + length * 11) & 0xFF);
        inputs.push_back(in);
    }
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    inputs.push_back(all);

    std::vector<std::string> expected = PythonEncode(inputs);
    // An assertion, because the lines below index expected by the positions of inputs.
    ASSERT_EQ(expected.size(), inputs.size()) << "python3 did not answer";
    EXPECT_EQ(expected[0], "YWJj");
    EXPECT_EQ(expected[1], "YWI=");
    EXPECT_EQ(expected[2], "YQ==");
    EXPECT_EQ(expected[3], "");

    CBase64Coding coder;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& in = inputs[i];
        SCOPED_TRACE(in.size());
        EXPECT_EQ(CBase64Coding::EncodeLine(in.data(), in.size()), expected[i]);
        // The stand-alone form breaks the line once, after 72 characters.
        std::string withBreak = expected[i];
        // A text of exactly 72 characters gets the break as well, at its end. Longer texts still
        // get just the one.
        if (withBreak.size() >= 72)
            withBreak.insert(72, "\r\n");
        // The buffer has the size the coder asks for and is filled with nonzero bytes, so the text
        // ends where Encode put its null and not at a zero that was there before.
        std::string out(CBase64Coding::EncodedSize(in.size()), '\x7f');
        ASSERT_TRUE(coder.Encode(in.data(), in.size(), out.data()));
        EXPECT_EQ(std::string(out.c_str()), withBreak);
    }
    EXPECT_EQ(expected[4].size(), 72u); // 54 bytes: 72 characters, then the break
}

} // namespace
