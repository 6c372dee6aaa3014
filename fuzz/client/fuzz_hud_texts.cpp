// Fuzzes the HUD's texts from other players and the server: chat lines
// (public and team, from listed, unlisted and out-of-range senders) and vote
// texts (a template as it reaches the vote-text element, and a map name filled
// into the map-vote string first), with frames drawn between them. Texts run
// up to 300 characters, past every buffer on the way, and are rich in printf
// directives and backslashes. Nothing may crash or trip a sanitizer, every
// chat line stays terminated within its buffer, and every string handle a run
// made is freed by its end.
//
// Input: records. The first byte's low two bits choose the kind: 0 a chat line
// (bit 2: to the team; a sender byte, then the text), 1 a vote template shown
// for (byte >> 2) seconds (then the text), 2 a map vote (then the map name),
// 3 a frame of (byte >> 2) + 1 hundredths of a second (at most kMaxFrames
// frames a run). A text is a length (two bytes,
// at most 300) and that many bytes, in which 0x01-0x07 stand for "%s", "%n",
// "%d", "%%", "\\", "\\n" and "%999999d".
//
// Speed: the shell, its world and the listed players are made once per
// process; each run starts from an empty chat ring, a reset vote text and the
// same clock.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clientshell/chat_lines.h"
#include "clientshell/client_exports.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/gui.h"
#include "clientshell/gui_playerhud.h"
#include "clientshell/hud.h"
#include "clientshell/hud_element.h"
#include "clientshell/player_client.h"
#include "clientshell/seam_trace.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "fuzz/fuzz_digest.h"
#include "fuzz/fuzz_flags.h"
#include "fuzz/fuzz_folder.h"
#include "platform/os/os_strings.h"

namespace {

constexpr int kMaxFrames = 8;
constexpr size_t kMaxText = 300;
constexpr int32_t kMapVoteString = 1639;
constexpr uint32_t kLocalClientId = 7;
constexpr const char* kExpansions[] = {"", "%s", "%n", "%d", "%%", "\\", "\\n", "%999999d"};

knfuzz::Digest* g_Digest = nullptr;

void Trace(const char* call) {
    if (g_Digest) g_Digest->Add(call);
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "hud texts fuzz: %s\n", what);
    std::abort();
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool More() const { return m_pos < m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // A text with its stand-ins expanded; zero bytes end it early.
    std::string Text() {
        size_t length = Byte();
        length |= static_cast<size_t>(Byte()) << 8;
        length = std::min({length, kMaxText, m_size - m_pos});
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            const uint8_t c = m_data[m_pos + i];
            if (c == 0) break;
            if (c < std::size(kExpansions)) text += kExpansions[c];
            else text += static_cast<char>(c);
        }
        m_pos += length;
        return text;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

struct Fixture {
    knfuzz::FuzzFolder folder;
    GameClientShell* shell = nullptr;

    Fixture() {
        standin::Core& core = folder.engine.GetCore();
        core.SetDataRoot(folder.folder.string());
        core.SetWriteRoot(folder.folder.string());
        // The sample string table: the vote, team-tag and message templates.
        std::map<int32_t, std::string> strings;
        std::vector<std::string> problems;
        os::LoadStringTable(std::string(KN_SOURCE_DATA) + "/strings.txt", &strings, &problems);
        for (const auto& [id, text] : strings) core.SetStringResource(id, text);
        core.SetVirtualFile(
            "worlds/fuzz.dat",
            standin::BuildWorldFile({{"WorldInfo", {standin::WorldText("SkyPanTexture", "sky.dtx")}}}));
        folder.engine.SetLocalClientId(true, kLocalClientId);
        folder.engine.SetDrawLogging(false);
        core.SetRecording(false);
        CreateClientShellFn create = nullptr;
        DeleteClientShellFn destroy = nullptr;
        GetClientShellFunctions(&create, &destroy);
        RenderMode mode;
        GameIdentifier identifier;
        folder.InFolder([&] {
            shell = static_cast<GameClientShell*>(create(&folder.engine));
            shell->OnEngineInitialized(&mode, &identifier);
            shell->GetGameStartInfo().SetGameMode(kGameModeJoin);
            shell->PreLoadWorld("worlds/fuzz.dat");
            shell->OnEnterWorld();
            // Senders 0 (the local player), 3 and 35 listed on both teams; the rest not.
            Entry(0, kLocalClientId, "Me", 0);
            Entry(3, 20, "Three%s", 1);
            Entry(35, 21, "Last\\n", 0);
            if (PlayerClient* player = shell->GetPlayerClient()) player->SetLifeState(3);
            shell->SetWorldActive(1);
            GUI_SetScreen(kScreenHud);
            GUI_ShowInGame();
            HUD_SetSpectatorMode(0);
        });
        if (knfuzz::Digest::Enabled()) g_pfnClientSeamTrace = &Trace;
    }

    void Entry(uint8_t index, uint32_t clientId, const char* name, int32_t team) {
        standin::Core& core = folder.engine.GetCore();
        auto message = core.NewMessage();
        message->WriteByte(index);
        message->WriteDWord(clientId);
        message->WriteString(name);
        message->WriteDWord(0);
        message->WriteDWord(0);
        message->WriteDWord(static_cast<uint32_t>(team));
        message->WriteDWord(0);
        message->WriteFloat(100.0f);
        message->WriteFloat(100.0f);
        message->WriteByte(3);
        auto reader = core.MakeReader(core.BytesOf(message.get()));
        shell->OnMessage(MID_PLAYER_LIST_ENTRY, reader.get());
    }
};

void Frame() {
    ChatLines::Update();
    if (g_pDesktop) {
        g_pDesktop->Update();
        g_pDesktop->Draw();
    }
}

void RunInput(Fixture& fixture, const uint8_t* data, size_t size) {
    standin::Core& core = fixture.folder.engine.GetCore();
    knfuzz::Digest digest;
    core.SetTime(100.0f);
    ChatLines::Clear();
    HUD_ShowVoteText("", 0.0f);
    Frame();
    const size_t strings = core.LiveStringCount();
    g_Digest = &digest;

    Reader in(data, size);
    int frames = 0;
    while (in.More()) {
        const uint8_t tag = in.Byte();
        switch (tag & 3) {
            case 0: {
                const int32_t sender = static_cast<int8_t>(in.Byte());
                const std::string text = in.Text();
                HUD_AddChatLine(sender, text.c_str(), (tag >> 2) & 1);
                break;
            }
            case 1: {
                const std::string text = in.Text();
                HUD_ShowVoteText(text.c_str(), static_cast<float>(tag >> 2));
                break;
            }
            case 2: {
                const std::string name = in.Text();
                StringHandle filled = g_pEngine->LoadStringId(kMapVoteString, name.c_str());
                HUD_ShowVoteText(g_pEngine->GetHStringText(filled), 30.0f);
                if (filled) g_pEngine->FreeHString(filled);
                break;
            }
            default:
                if (++frames > kMaxFrames) break;
                core.SetTime(core.Time() + static_cast<float>((tag >> 2) + 1) * 0.01f);
                Frame();
                break;
        }
    }
    Frame();
    for (const ChatLine* line = ChatLines::GetNewest(); line; line = line->previous) {
        Check(std::memchr(line->text, '\0', sizeof(line->text)) != nullptr, "a chat line without its end");
        digest.Add(line->text);
        digest.Add(line->colour);
    }
    g_Digest = nullptr;
    Check(core.LiveStringCount() == strings, "a string handle leaked");
    core.DropRecords();  // the stand-in's records of the run (lines, strings asked for)
    digest.Report(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    knfuzz::AddFlags(argc, argv, {knfuzz::kRareFeatureFlag});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Fixture fixture;
    fixture.folder.InFolder([&] { RunInput(fixture, data, size); });
    return 0;
}
