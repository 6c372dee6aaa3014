// The host window's small models: the console scrollback, the time-span text
// of the player list, the frame-rate ring and the frame period's sleep rule.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kConsoleMaxLines = 250;
constexpr size_t kConsoleMaxChars = 30000;  // the console's length limit
constexpr size_t kConsoleLineChars = 499;
constexpr size_t kCommandChars = 119;       // a command line sent to the engine
constexpr uint32_t kFramePeriodMs = 33;
constexpr int kFrameRingSize = 64;

// The console's lines, trimmed to the newest quarter once more than 250
// lines (or the length limit) are held.
class Scrollback {
public:
    // Cuts the text to 499 characters and drops one trailing control
    // character; false (nothing kept) when nothing is left.
    bool Print(const std::string& text, std::string* shown = nullptr);
    const std::vector<std::string>& Lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
    size_t m_chars = 0;
};

// "%Dd:%Hh:%Mm:%Ss", "%Hh:%Mm:%Ss" or "%Mm:%Ss" by the largest whole unit.
std::string FormatTimeSpan(int64_t seconds);

// The milliseconds to sleep after a frame that ran from `start` to `end`.
uint32_t FrameSleepMs(uint64_t start, uint64_t end);
// The next frame's start: `now`, or end + the sleep asked when the sleep overshot.
uint64_t NextFrameStart(uint64_t end, uint32_t sleptMs, uint64_t now);

// The last 64 frame times and the update rate derived from them; written by
// the frame thread, the rate read by any thread.
class FrameRateRing {
public:
    void Record(double now);
    float Rate() const { return m_rate.load(std::memory_order_relaxed); }

private:
    float m_times[kFrameRingSize] = {};
    int m_position = 0;
    double m_last = 0.0;
    std::atomic<float> m_rate{0.0f};
};
