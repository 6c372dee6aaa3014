#include "serverhost/terminal_view.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

bool LineInput::Fill() {
    char chunk[4096];
    const ssize_t got = read(m_fd, chunk, sizeof(chunk));
    if (got > 0) {
        Append(chunk, static_cast<size_t>(got));
        return true;
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) m_ended = true;
    return false;
}

void LineInput::Append(const char* data, size_t size) {
    for (size_t i = 0; i < size;) {
        const char* start = data + i;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', size - i));
        const size_t text = end ? static_cast<size_t>(end - start) : size - i;
        // A CR just past the limit at the end of the last read: only the
        // line feed after it keeps the line whole.
        const bool afterCr = m_crPending;
        m_crPending = false;
        if (!m_dropping) {
            const size_t keep = std::min(text, kMaxLineChars - m_partial);
            m_buffer.append(start, keep);
            m_partial += keep;
            // The CR of a CR LF line end is no part of the line's length.
            const bool onlyCr = !afterCr && text == keep + 1 && start[keep] == '\r';
            if (keep < text && onlyCr && !end) {
                m_crPending = true;
            } else if (keep < text && !(onlyCr && end)) {
                m_dropping = true;
                if (m_cutNotice)
                    m_cutNotice("Input line longer than " + std::to_string(kMaxLineChars) +
                                " characters: the rest of it is dropped");
            }
        }
        if (!end) break;
        m_buffer.push_back('\n');
        m_partial = 0;
        m_dropping = false;
        i += text + 1;
    }
}

bool LineInput::Take(std::string* line) {
    const size_t end = m_buffer.find('\n');
    if (end == std::string::npos) {
        if (!m_ended || m_buffer.empty()) return false;
        *line = m_buffer;  // the last line without its line break
        m_buffer.clear();
        m_partial = 0;
        m_crPending = false;
    } else {
        *line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
    }
    // A CR LF line end, the last line's CR too.
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

bool LineInput::Wait(std::string* line, const std::atomic<bool>& interrupted, const std::function<bool()>& work) {
    constexpr auto kWorkPeriod = std::chrono::milliseconds(100);
    auto lastWork = std::chrono::steady_clock::now();
    for (;;) {
        if (Take(line)) return true;
        if (m_ended || interrupted.load()) return false;
        pollfd entry{m_fd, POLLIN, 0};
        const int ready = poll(&entry, 1, 100);
        if (ready > 0) Fill();
        const auto now = std::chrono::steady_clock::now();
        if (work && now - lastWork >= kWorkPeriod) {
            lastWork = now;
            if (!work()) return false;
        }
    }
}

void TerminalView::SetTitle(const std::string& title) { Note("== " + title + " =="); }

void TerminalView::ConsoleLine(const std::string& line) { Note(line); }

void TerminalView::PlayerRows(const std::vector<PlayerRow>&, const std::vector<std::string>& changes) {
    for (const std::string& change : changes) Note(change);
}

bool TerminalView::AskYesNo(const std::string& question) {
    std::string answer;
    if (!ReadLine(question + " (y/N) ", &answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

bool TerminalView::ReadLine(const std::string& prompt, std::string* line) {
    std::fputs(prompt.c_str(), stdout);
    std::fflush(stdout);
    m_atPrompt = true;
    // The window keeps refreshing while the prompt waits; lines it prints
    // go above a fresh copy of the prompt.
    const bool got = m_input.Wait(line, m_interrupted, [&] {
        const bool more = WaitWork();
        if (more && !m_atPrompt) {
            std::fputs(prompt.c_str(), stdout);
            std::fflush(stdout);
            m_atPrompt = true;
        }
        return more;
    });
    if ((!m_interactive || !got) && m_atPrompt) std::fputc('\n', stdout);
    m_atPrompt = false;
    return got;
}

// Echo is off while the line is typed (its line break still shows) and back
// on afterwards, however the wait ends.
bool TerminalView::ReadMaskedLine(const std::string& prompt, std::string* line) {
    const int fd = m_input.Fd();
    termios mode{};
    if (!m_interactive || fd < 0 || tcgetattr(fd, &mode) != 0) return ReadLine(prompt, line);
    termios hidden = mode;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    hidden.c_lflag |= ECHONL;
    tcsetattr(fd, TCSANOW, &hidden);
    const bool got = ReadLine(prompt, line);
    tcsetattr(fd, TCSANOW, &mode);
    return got;
}

void TerminalView::Note(const std::string& line) {
    if (m_atPrompt) {
        std::fputc('\n', stdout);
        m_atPrompt = false;
    }
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
