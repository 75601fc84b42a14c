#include "player/frame/FileMove.h"

#include <platform/files.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies `from` into a new file beside `to` and renames it over `to`.
bool CopyInto(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::string temp = to + ".partXXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    ::close(in);
    // Snapshots are readable like any file the user saves (mkostemp made it 0600).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(out, 0644 & ~mask) == 0;
    ok = ::close(out) == 0 && ok;
    if (ok && std::rename(temp.c_str(), to.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace

bool MoveReplacingFile(LPCWSTR from, LPCWSTR to) {
    if (!from || !to || !*from || !*to)
        return false;
    const std::string source = plat::Utf8Path(from);
    const std::string target = plat::Utf8Path(to);
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(target.c_str(), W_OK) != 0)
        return false;
    if (std::rename(source.c_str(), target.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    if (!CopyInto(source, target))
        return false;
    ::unlink(source.c_str());
    return true;
}
