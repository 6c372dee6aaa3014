// What the host core shows and asks: console lines, the player rows, the
// update rate, yes/no questions and input lines (the settings walk and the
// rotation editor read theirs here). A terminal form and a recording form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct PlayerRow {
    int32_t clientId = -1;
    std::string name, team, specialty, ping, time;
    bool operator==(const PlayerRow&) const = default;
};

class HostView {
public:
    virtual ~HostView() = default;
    virtual void SetTitle(const std::string& title) = 0;
    virtual void ConsoleLine(const std::string& line) = 0;
    // The rows after a refresh, and one line per join, leave or changed row.
    virtual void PlayerRows(const std::vector<PlayerRow>& rows, const std::vector<std::string>& changes) = 0;
    virtual void Rate(int rate) = 0;
    virtual bool AskYesNo(const std::string& question) = 0;
    // The next input line; false at the end of input.
    virtual bool ReadLine(const std::string& prompt, std::string* line) = 0;
    // The same for a masked field: what is typed is not shown.
    virtual bool ReadMaskedLine(const std::string& prompt, std::string* line) { return ReadLine(prompt, line); }
    // A line of the host's own (listings, hints), apart from the console.
    virtual void Note(const std::string& line) = 0;
    virtual bool Interactive() const = 0;

    // Work done about every 100 ms while ReadLine waits for a line (the
    // window's refresh); when it returns false the wait ends as at the end
    // of input.
    void SetWaitWork(std::function<bool()> work) { m_waitWork = std::move(work); }

protected:
    bool WaitWork() { return !m_waitWork || m_waitWork(); }

private:
    std::function<bool()> m_waitWork;
};
