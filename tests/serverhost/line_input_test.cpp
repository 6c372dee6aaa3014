// The host's standard input: lines as they come, and a line longer than a
// field takes cut, its rest dropped as it arrives, with one notice.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "serverhost/terminal_view.h"

namespace {

constexpr size_t kMax = LineInput::kMaxLineChars;

TEST(LineInputTest, LongLinesAreCutWithOneNotice) {
    const struct {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> lines;
        size_t notices;
    } cases[] = {
        {"whole lines", {"/players\nsay hi\r\n", "la", "st"}, {"/players", "say hi", "last"}, 0},
        {"a line of the most", {std::string(kMax, 'a') + "\n"}, {std::string(kMax, 'a')}, 0},
        {"one more, in pieces", {std::string(200, 'b'), std::string(55, 'b'), "bbb\n/rate\n"},
         {std::string(kMax, 'b'), "/rate"}, 1},
        {"two long lines", {std::string(300, 'c') + "\n" + std::string(300, 'd') + "\nok"},
         {std::string(kMax, 'c'), std::string(kMax, 'd'), "ok"}, 2},
        {"CR LF lines, the last without its line feed", {"/rate\r\n/kick 3\r"}, {"/rate", "/kick 3"}, 0},
        {"a CR LF line of the most", {std::string(kMax, 'e') + "\r\n"}, {std::string(kMax, 'e')}, 0},
        // A read may end between the CR and its line feed.
        {"a CR LF line of the most, split after its CR", {std::string(kMax, 'f') + "\r", "\n/rate\n"},
         {std::string(kMax, 'f'), "/rate"}, 0},
        {"the last line of the most, ended by its CR", {std::string(kMax, 'g') + "\r"}, {std::string(kMax, 'g')}, 0},
        {"one more after a CR past the most", {std::string(kMax, 'h') + "\r", "h\n"}, {std::string(kMax, 'h')}, 1},
        {"a second CR past the most", {std::string(kMax, 'i') + "\r", "\r\nok\n"}, {std::string(kMax, 'i'), "ok"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[1]);  // at the end of input the last piece is a line too
        LineInput input(ends[0]);
        size_t notices = 0;
        input.SetCutNotice([&](const std::string&) { ++notices; });
        for (const std::string& piece : c.pieces) input.Append(piece.data(), piece.size());
        input.Fill();
        std::vector<std::string> lines;
        for (std::string line; input.Take(&line);) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(notices, c.notices);
        close(ends[0]);
    }
}

// 64 MB without a line break through a pipe: the input never holds more
// than a line's worth, and the lines after it still come.
TEST(LineInputTest, AnEndlessLineDoesNotGrowTheInput) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    std::thread writer([fd = ends[1]] {
        const std::string block(1 << 16, 'x');
        for (int i = 0; i < 1024; ++i)
            for (size_t done = 0; done < block.size();) {
                const ssize_t n = write(fd, block.data() + done, block.size() - done);
                if (n <= 0) return;
                done += static_cast<size_t>(n);
            }
        const std::string tail = "\n/about\n";
        [[maybe_unused]] const ssize_t n = write(fd, tail.data(), tail.size());
        close(fd);
    });
    LineInput input(ends[0]);
    std::vector<std::string> notices;
    input.SetCutNotice([&](const std::string& line) { notices.push_back(line); });
    std::vector<std::string> lines;
    size_t most = 0;
    while (!input.Ended()) {
        pollfd entry{ends[0], POLLIN, 0};
        if (poll(&entry, 1, 1000) <= 0) break;
        input.Fill();
        most = std::max(most, input.Buffered());
        for (std::string line; input.Take(&line);) lines.push_back(line);
    }
    writer.join();
    close(ends[0]);
    EXPECT_LE(most, kMax + 4096) << "a line and what one read brings";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(kMax, 'x'));
    EXPECT_EQ(lines[1], "/about");
    EXPECT_EQ(notices, std::vector<std::string>{"Input line longer than 254 characters: the rest of it is dropped"});
}

// A wait for a line does its work about every 100 ms, and ends when the work
// says so or when the line comes.
TEST(LineInputTest, AWaitDoesItsWorkUntilTheLineComes) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    LineInput input(ends[0]);
    std::atomic<bool> interrupted{false};
    std::atomic<bool> done{false};
    std::thread guard([&] {  // a wait that never works ends after 5 s
        for (int i = 0; i < 500 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        interrupted.store(true);
    });
    int works = 0;
    std::string line;
    EXPECT_FALSE(input.Wait(&line, interrupted, [&] { return ++works < 3; }));
    EXPECT_EQ(works, 3);

    works = 0;
    EXPECT_TRUE(input.Wait(&line, interrupted, [&] {
        if (++works == 2) {
            EXPECT_EQ(write(ends[1], "ok\n", 3), 3);
        }
        return true;
    }));
    EXPECT_EQ(line, "ok");
    EXPECT_EQ(works, 2);
    done.store(true);
    guard.join();
    close(ends[0]);
    close(ends[1]);
}

// A masked field's line is typed on a terminal that does not echo it (the
// line break still shows); other lines echo, and the echo is back afterwards.
TEST(LineInputTest, AMaskedLineIsNotEchoedOnTheTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const struct {
        bool masked;
        const char* typed;
        bool echoed;
    } cases[] = {{false, "servername\n", true}, {true, "hunter22\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        LineInput input(terminal);
        std::atomic<bool> interrupted{false};
        TerminalView view(input, interrupted, true);
        bool typed = false;
        // Typed while the prompt waits, as a user does.
        view.SetWaitWork([&] {
            if (!typed) typed = write(master, c.typed, std::strlen(c.typed)) > 0;
            return true;
        });
        std::string line;
        ASSERT_TRUE(c.masked ? view.ReadMaskedLine("field: ", &line) : view.ReadLine("field: ", &line));
        EXPECT_EQ(line + "\n", c.typed);
        std::string echo;
        char buffer[256];
        for (pollfd entry{master, POLLIN, 0}; poll(&entry, 1, 100) > 0;) {
            const ssize_t n = read(master, buffer, sizeof(buffer));
            if (n <= 0) break;
            echo.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(echo.find(line) != std::string::npos, c.echoed) << echo;
        EXPECT_NE(echo.find('\n'), std::string::npos);
        termios mode{};
        ASSERT_EQ(tcgetattr(terminal, &mode), 0);
        EXPECT_TRUE(mode.c_lflag & ECHO);
    }
    close(terminal);
    close(master);
}

}  // namespace
