#include "os_files.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {
namespace {

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Wildcard match with backtracking to the last '*'.
bool Matches(const std::string& pattern, const std::string& name) {
    size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// The entry of `dir` named `part`: the exact name when it exists, else the
// first one that matches without regard to case; false when none does.
bool FindNoCase(const std::filesystem::path& dir, const std::string& part, std::filesystem::path* out) {
    std::error_code ec;
    if (std::filesystem::exists(dir / part, ec)) {
        *out = dir / part;
        return true;
    }
    std::filesystem::directory_iterator it(dir, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        const std::string name = it->path().filename().string();
        if (std::equal(name.begin(), name.end(), part.begin(), part.end(),
                       [](char a, char b) { return Lower(a) == Lower(b); })) {
            *out = it->path();
            return true;
        }
    }
    return false;
}

// The path of a game-style name: each part found without regard to case, a
// new last part kept as given. False when a folder is missing or the name
// ends in a separator.
bool ResolveNoCase(const char* name, std::string* path) {
    if (!name || !*name) return false;
    std::string text = name;
    std::replace(text.begin(), text.end(), '\\', '/');
    std::filesystem::path current = text[0] == '/' ? std::filesystem::path("/") : std::filesystem::path();
    size_t start = text[0] == '/' ? 1 : 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        const std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty()) {
            if (last) return false;  // the name ends in a separator
            continue;
        }
        std::filesystem::path found;
        const std::filesystem::path dir = current.empty() ? std::filesystem::path(".") : current;
        if (FindNoCase(dir, part, &found)) {
            current = current.empty() ? found.filename() : found;
        } else if (last) {
            current /= part;  // a new file keeps the name as given
        } else {
            return false;
        }
        if (last) break;
    }
    *path = current.string();
    return true;
}

}  // namespace

std::FILE* OpenFileNoCase(const char* name, const char* mode) {
    std::string path;
    if (!mode || !ResolveNoCase(name, &path)) return nullptr;
    return std::fopen(path.c_str(), mode);
}

namespace {

constexpr int kMaxLinkHops = 40;  // a longer chain is taken for a loop
constexpr int kTemporaryTries = 100;
std::atomic<unsigned> g_TemporaryCount{0};

// The file a name stands for: links followed one by one, also to a file not
// made yet. False for a chain of links that does not end.
bool FollowLinks(std::filesystem::path* target) {
    std::error_code ec;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (!std::filesystem::is_symlink(*target, ec)) return true;
        const std::filesystem::path next = std::filesystem::read_symlink(*target, ec);
        if (ec) return false;
        *target = next.is_absolute() ? next : target->parent_path() / next;
    }
    return false;
}

}  // namespace

WholeFileWrite::WholeFileWrite(const char* name, const char* mode) {
    if (!mode || !ResolveNoCase(name, &m_Path)) return;
    // A link is followed, so the file it names is replaced and the link stays.
    std::filesystem::path target = m_Path;
    struct stat old = {};
    const bool followed = FollowLinks(&target);
    const bool exists = followed && ::stat(target.c_str(), &old) == 0;
    if (!followed || (exists && !S_ISREG(old.st_mode))) {
        // A device or the like: in place.
        m_File = std::fopen(m_Path.c_str(), mode);
        return;
    }
    // A file its owner may not write stays as it is, as it would in place.
    if (exists && ::access(target.c_str(), W_OK) != 0) return;
    m_Path = target.string();
    // The temporary file is made new under a name nobody holds, so a file or
    // link already beside the old one is never written through; it takes the
    // old file's permissions.
    const mode_t permissions = exists ? (old.st_mode & 0777) : 0666;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryTries && fd < 0; ++attempt) {
        const std::string candidate = m_Path + ".tmp" + std::to_string(::getpid()) + "_" +
                                      std::to_string(g_TemporaryCount.fetch_add(1));
        fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd >= 0) m_Temporary = candidate;
        else if (errno != EEXIST) break;
    }
    if (fd >= 0) {
        if (exists) ::fchmod(fd, permissions);  // what the umask took
        m_File = ::fdopen(fd, mode);
        if (m_File) return;
        ::close(fd);
        std::remove(m_Temporary.c_str());
    }
    // No file can be made beside it (a folder that takes no new file): in place, as before.
    m_Temporary.clear();
    m_File = std::fopen(m_Path.c_str(), mode);
}

WholeFileWrite::~WholeFileWrite() {
    if (!m_File) return;
    std::fclose(m_File);
    if (!m_Temporary.empty()) std::remove(m_Temporary.c_str());
}

bool WholeFileWrite::Finish() {
    if (!m_File) return false;
    const bool written = std::ferror(m_File) == 0;
    const bool closed = std::fclose(m_File) == 0;
    m_File = nullptr;
    if (m_Temporary.empty()) return written && closed;
    const bool placed = written && closed && std::rename(m_Temporary.c_str(), m_Path.c_str()) == 0;
    if (!placed) std::remove(m_Temporary.c_str());
    return placed;
}

bool ListFiles(const char* pattern, std::vector<std::string>* names) {
    if (!names) return false;
    names->clear();
    if (!pattern || !*pattern) return false;
    std::string text = pattern;
    std::replace(text.begin(), text.end(), '\\', '/');
    const size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : text.substr(0, slash));
    const std::string filePattern = slash == std::string::npos ? text : text.substr(slash + 1);

    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        if (!it->is_regular_file(ec)) continue;
        const std::string name = it->path().filename().string();
        if (Matches(filePattern, name)) names->push_back(name);
    }
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace os
