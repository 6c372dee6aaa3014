// The terminal front end: standard input as the command field, standard
// output as the console, player lines and prompts.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

#include "serverhost/host_view.h"

// Lines of standard input, read without blocking the main loop. A line keeps
// at most 254 characters (the longest text a field takes; a command may have
// at most 119): the rest of a longer line is dropped as it comes, with
// one notice.
class LineInput {
public:
    static constexpr size_t kMaxLineChars = 254;

    explicit LineInput(int fd) : m_fd(fd) {}
    void SetCutNotice(std::function<void(const std::string&)> notice) { m_cutNotice = std::move(notice); }
    int Fd() const { return m_ended ? -1 : m_fd; }
    bool Ended() const { return m_ended && m_buffer.empty(); }
    // Reads what is there; true when a whole line (or the last piece) was taken.
    bool Take(std::string* line);
    // Waits for a line; false at the end of input, when `interrupted` is set
    // or when `work`, run about every 100 ms of the wait, returns false.
    bool Wait(std::string* line, const std::atomic<bool>& interrupted, const std::function<bool()>& work = nullptr);

    bool Fill();  // reads once what is there; false when nothing came
    void Append(const char* data, size_t size);
    size_t Buffered() const { return m_buffer.size(); }

private:
    int m_fd;
    bool m_ended = false;
    std::string m_buffer;
    size_t m_partial = 0;    // characters of the line not yet ended
    bool m_dropping = false;  // the rest of an over-long line is being dropped
    bool m_crPending = false;  // a line of the most ended the last read with a CR past it
    std::function<void(const std::string&)> m_cutNotice;
};

class TerminalView final : public HostView {
public:
    TerminalView(LineInput& input, const std::atomic<bool>& interrupted, bool interactive)
        : m_input(input), m_interrupted(interrupted), m_interactive(interactive) {}
    void SetTitle(const std::string& title) override;
    void ConsoleLine(const std::string& line) override;
    void PlayerRows(const std::vector<PlayerRow>& rows, const std::vector<std::string>& changes) override;
    void Rate(int) override {}
    bool AskYesNo(const std::string& question) override;
    bool ReadLine(const std::string& prompt, std::string* line) override;
    bool ReadMaskedLine(const std::string& prompt, std::string* line) override;
    void Note(const std::string& line) override;
    bool Interactive() const override { return m_interactive; }

private:
    LineInput& m_input;
    const std::atomic<bool>& m_interrupted;
    bool m_interactive;
    bool m_atPrompt = false;  // the prompt ends the last line written
};
