// The hosted bot match over one game hour (label "soak", left out of the
// everyday test run; CI runs it once). Every round reset leaves the engine
// with the strings and the objects it had at the second one: nothing a round
// makes outlives it. The characters' loadouts differ from round to round (the
// bots buy by chance and survivors keep theirs), so the items they carry are
// counted apart from the objects and each must be a live object. The rounds'
// winners are counted per team: both sides can win the sample's rounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "object/inventory_server.h"
#include "common/item_base.h"
#include "tests/support/sample_match.h"
#include "tests/support/test_paths.h"

namespace {

constexpr float kSoakSeconds = 3600.0f;

struct SoakCounts {
    size_t objects = 0;  // live engine objects but the items characters carry
    size_t strings = 0;
    bool operator==(const SoakCounts&) const = default;
};

SoakCounts CountAtReset(kntest::SampleMatch& match) {
    standin::Core& core = match.core();
    size_t carried = 0;
    for (CharacterBase* c = ObjectLists::NextPlayer(nullptr); c; c = ObjectLists::NextPlayer(c)) {
        auto* actor = dynamic_cast<Actor*>(c);
        if (!actor) continue;
        for (int32_t slot = 0; slot < InventoryServer::kSlotCount; ++slot) {
            const ItemBase* item = actor->GetInventory()->GetItem(slot);
            if (!item) continue;
            standin::ObjectInfo info;
            EXPECT_TRUE(item->m_hObject && core.Inspect(item->m_hObject, &info)) << "a carried item without an object";
            ++carried;
        }
    }
    return {core.LiveObjectCount() - carried, core.LiveStringCount()};
}

TEST(BotMatchSoak, DISABLED_EveryRoundResetKeepsTheSecondResetsObjectAndStringCounts) {
    kntest::SampleMatch match({.dataFolder = kntest::SourceData()});
    standin::Core& core = match.core();
    core.SetRecording(true);  // the round resets are seen by their message; cleared every frame
    core.ClearSentMessages();
    ASSERT_EQ(match.Bots().size(), 12u);

    int resets = 0;
    int wins[2] = {0, 0}, undecided = 0;
    SoakCounts second;
    const float end = core.Time() + kSoakSeconds;
    while (core.Time() < end) {
        match.Frame();
        for (const standin::SentMessage& sent : core.SentWithId(MID_ROUND_END)) {
            if (sent.client) continue;
            standin::MessageDecoder read(core, sent);
            if (read.Byte() != 1) continue;  // form 2: a team's statistics
            const int32_t winner = read.Long();
            ++(winner == 0 || winner == 1 ? wins[winner] : undecided);
        }
        const bool reset = !core.SentWithId(MID_ROUND_START).empty();
        core.ClearSentMessages();
        core.ClearConsoleLines();
        if (!reset) continue;
        ++resets;
        const SoakCounts now = CountAtReset(match);
        if (resets == 2) second = now;
        ASSERT_TRUE(resets < 2 || now == second)
            << "round reset " << resets << " at " << core.Time() << " s: " << now.objects << " objects and "
            << now.strings << " strings, at the second " << second.objects << " and " << second.strings;
        for (const aiPlayer* bot : match.Bots())
            ASSERT_TRUE(std::isfinite(bot->m_Position.x) && std::isfinite(bot->m_Position.y) &&
                        std::isfinite(bot->m_Position.z));
    }
    std::printf("%d round resets in %.0f s; %zu objects (carried items apart) and %zu strings at each\n", resets,
                kSoakSeconds, second.objects, second.strings);
    std::printf("round wins: team 0 %d, team 1 %d, no winner %d\n", wins[0], wins[1], undecided);
    EXPECT_GT(resets, 60) << "rounds of about 20 s play through the hour";
    EXPECT_GT(wins[0], 0) << "the defenders hold the courtyard in some rounds";
    EXPECT_GT(wins[1], 0) << "the attackers take it in some rounds";
}

}  // namespace
