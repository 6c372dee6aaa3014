/*
 * Holds the console's scrollback, formats time spans, and paces and measures frames. FrameSleepMs
 * gives the sleep after a frame, and NextFrameStart takes that same figure to set the next start,
 * so a late wake-up shortens the following wait. The ring turns the gaps between Record calls into
 * a rate.
 */
#include "serverhost/host_console.h"

#include <algorithm>
#include <cstdio>

bool Scrollback::Print(const std::string& text, std::string* shown) {
    // Every line ends with a line break, so the console counts one empty line more.
    const size_t count = m_lines.size() + 1;
    if (static_cast<int>(count) > kConsoleMaxLines || m_chars >= kConsoleMaxChars) {
        // With 250 lines held, count is 251 and 251 * 75 / 100 = 188 go, leaving 62. Their
        // characters must be subtracted before the erase.
        const size_t drop = std::min(count * 75 / 100, m_lines.size());
        for (size_t i = 0; i < drop; ++i) m_chars -= m_lines[i].size() + 2;
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    std::string line = text.substr(0, kConsoleLineChars);
    if (line.empty()) return false;
    // The unsigned cast keeps bytes from 0x80 up from counting as control characters.
    if (static_cast<unsigned char>(line.back()) < ' ') line.pop_back();
    m_chars += line.size() + 2;
    m_lines.push_back(line);
    if (shown) *shown = line;
    return true;
}

std::string FormatTimeSpan(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    const int64_t days = seconds / 86400;
    const int hours = static_cast<int>(seconds / 3600 % 24);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);
    char text[64];
    if (days > 0)
        std::snprintf(text, sizeof(text), "%lldd:%02dh:%02dm:%02ds", static_cast<long long>(days), hours, minutes, secs);
    else if (hours > 0)
        std::snprintf(text, sizeof(text), "%02dh:%02dm:%02ds", hours, minutes, secs);
    else
        std::snprintf(text, sizeof(text), "%02dm:%02ds", minutes, secs);
    return text;
}

uint32_t FrameSleepMs(uint64_t start, uint64_t end) {
    // A frame from 100 to 110 sleeps 23 ms; a clock that ran backwards gives 0.
    if (end >= start && end < start + kFramePeriodMs) return static_cast<uint32_t>(start + kFramePeriodMs - end);
    return 0;
}

uint64_t NextFrameStart(uint64_t end, uint32_t sleptMs, uint64_t now) {
    // The overshoot of the sleep is taken from the next period.
    if (now > end && now - end > sleptMs) return end + sleptMs;
    return now;
}

void FrameRateRing::Record(double now) {
    m_times[m_position] = static_cast<float>(now - m_last);
    m_last = now;
    m_position = (m_position + 1) % kFrameRingSize;
    float sum = 0.0f;
    for (float t : m_times) sum += t;
    const float average = sum / kFrameRingSize;
    // The floor of 0.01 caps the rate at 100 and avoids dividing by zero.
    m_rate.store(1.0f / std::max(average, 0.01f), std::memory_order_relaxed);
}
