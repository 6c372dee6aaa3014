/*
 * Checks the message calls that write and read fields, the bytes they produce, and the string
 * handles that a message can carry. A table pairs a writer for each field type with one check for
 * whole data and one for cut data, so a single loop can put them all through the same steps. The
 * bytes come from sending a message through the engine and taking the last recorded send, and a
 * fresh reader from the core then reads them. Other tests write and read one message in place, or
 * look at the engine's record of sent messages.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/standin/standin.h"

namespace {

using standin::Core;
using standin::ServerEngine;

// One field type: how to write a sample, and what reading gives when whole and when cut.
struct FieldCase {
    // Goes into the failure trace, so that a failure inside the shared loop tells which field type
    // it came from.
    const char* name;
    std::function<void(EngineMessage*, EngineBase&)> write;
    // The readers return a verdict and not a value because the field types differ. The engine is
    // passed along for types that are read, compared or freed through it.
    std::function<bool(EngineMessage*, EngineBase&)> readsSample;
    std::function<bool(EngineMessage*, EngineBase&)> readsEmpty;
};

// The object entry needs a handle that still resolves when it is read, so the caller supplies one
// and the lambdas copy it. The object must stay in the world until the reads are done, since a
// removed and flushed object reads as null.
std::vector<FieldCase> FieldCases(ObjectHandle live) {
    return {
        {"byte", [](EngineMessage* m, EngineBase&) { m->WriteByte(0xab); },
         [](EngineMessage* m, EngineBase&) { return m->ReadByte() == 0xab; },
         [](EngineMessage* m, EngineBase&) { return m->ReadByte() == 0; }},
        {"word", [](EngineMessage* m, EngineBase&) { m->WriteWord(0xbeef); },
         [](EngineMessage* m, EngineBase&) { return m->ReadWord() == 0xbeef; },
         [](EngineMessage* m, EngineBase&) { return m->ReadWord() == 0; }},
        {"dword", [](EngineMessage* m, EngineBase&) { m->WriteDWord(0xdeadbeef); },
         [](EngineMessage* m, EngineBase&) { return m->ReadDWord() == 0xdeadbeef; },
         [](EngineMessage* m, EngineBase&) { return m->ReadDWord() == 0; }},
        {"float", [](EngineMessage* m, EngineBase&) { m->WriteFloat(-1.5f); },
         [](EngineMessage* m, EngineBase&) { return m->ReadFloat() == -1.5f; },
         [](EngineMessage* m, EngineBase&) { return m->ReadFloat() == 0.0f; }},
        {"vector", [](EngineMessage* m, EngineBase&) { m->WriteVector({1, -2, 3.25f}); },
         [](EngineMessage* m, EngineBase&) { return m->ReadVector() == Vector3(1, -2, 3.25f); },
         [](EngineMessage* m, EngineBase&) { return m->ReadVector() == Vector3(); }},
        {"vector B", [](EngineMessage* m, EngineBase& e) { e.WriteVectorB(m, {0.0f, -0.6f, 0.8f}); },
         [](EngineMessage* m, EngineBase& e) { return e.ReadVectorB(m) == Vector3(0.0f, -0.6f, 0.8f); },
         [](EngineMessage* m, EngineBase& e) { return e.ReadVectorB(m) == Vector3(); }},
        {"vector C", [](EngineMessage* m, EngineBase&) { m->WriteVectorC({-4096.5f, 17.25f, 1e-3f}); },
         [](EngineMessage* m, EngineBase&) { return m->ReadVectorC() == Vector3(-4096.5f, 17.25f, 1e-3f); },
         [](EngineMessage* m, EngineBase&) { return m->ReadVectorC() == Vector3(); }},
        {"rotation", [](EngineMessage* m, EngineBase&) { m->WriteRotation({0.5f, 0.5f, -0.5f, 0.5f}); },
         [](EngineMessage* m, EngineBase&) { return m->ReadRotation() == Rotation{0.5f, 0.5f, -0.5f, 0.5f}; },
         [](EngineMessage* m, EngineBase&) { return m->ReadRotation() == Rotation(); }},
        {"string", [](EngineMessage* m, EngineBase&) { m->WriteString("hello"); },
         [](EngineMessage* m, EngineBase&) {
             // Filled beforehand, so the terminator that strcmp relies on after "hello" has to
             // come from ReadString.
             char text[16] = "xxxxxxxxxxxxxxx";
             return m->ReadString(text, sizeof(text)) == 5 && std::strcmp(text, "hello") == 0;
         },
         [](EngineMessage* m, EngineBase&) {
             // With the buffer prefilled, an empty first character proves that a failed read still
             // writes an empty string and does not leave old text behind.
             char text[16] = "xxxxxxxxxxxxxxx";
             return m->ReadString(text, sizeof(text)) == 0 && text[0] == '\0';
         }},
        {"hstring",
         [](EngineMessage* m, EngineBase& e) {
             // The handle is freed straight after the write, before anything is read, so the
             // message has to carry the text and not the handle.
             StringHandle s = e.CreateHString("named");
             m->WriteHString(s);
             e.FreeHString(s);
         },
         [](EngineMessage* m, EngineBase& e) {
             // ReadHString gives the caller a handle to free. Without the free below, the live
             // string count at the end of the round trip test would not return to zero.
             StringHandle s = m->ReadHString();
             const bool ok = s && std::strcmp(e.GetHStringText(s), "named") == 0;
             e.FreeHString(s);
             return ok;
         },
         [](EngineMessage* m, EngineBase&) { return m->ReadHString() == nullptr; }},
        {"object", [live](EngineMessage* m, EngineBase&) { m->WriteObject(live); },
         [live](EngineMessage* m, EngineBase&) { return m->ReadObject() == live; },
         [](EngineMessage* m, EngineBase&) { return m->ReadObject() == nullptr; }},
    };
}

class MessageTest : public ::testing::Test {
protected:
    // The bytes a writer produces, as a client would receive them.
    std::vector<uint8_t> Written(const std::function<void(EngineMessage*)>& write) {
        EngineMessage* m = nullptr;
        EXPECT_EQ(engine.Common()->CreateMessage(&m), RESULT_OK);
        write(m);
        // The send is what records the bytes. The id and the null client do not matter here, as
        // the caller gets just the bytes of the newest record.
        engine.SendToClient(m, 1, nullptr, 0);
        m->Release();
        return core.SentMessages().back().bytes;
    }

    ServerEngine engine;
    // Members are initialised in the order they are declared: the core comes from the engine and
    // the live object from the core, so these three lines must keep their order.
    Core& core = engine.GetCore();
    ObjectHandle live = core.CreatePlainObject(ObjectCreateRecord());
};

// Every cut of every field reads as zero/empty and marks the overrun; the whole field reads back.
TEST_F(MessageTest, EveryFieldTypeRoundTripsAndOverrunsWhenCut) {
    for (const FieldCase& field : FieldCases(live)) {
        SCOPED_TRACE(field.name);
        const std::vector<uint8_t> bytes = Written([&](EngineMessage* m) { field.write(m, engine); });
        auto full = core.MakeReader(bytes);
        EXPECT_TRUE(field.readsSample(full.get(), engine));
        EXPECT_FALSE(full->IsOverrun());
        // One more byte must read as zero and set the overrun mark. That shows the sample used up
        // all of its bytes, as a leftover byte would be read without an overrun.
        EXPECT_EQ(full->ReadByte(), 0);
        EXPECT_TRUE(full->IsOverrun());

        // The cuts run from no bytes to one byte short. For "hello", stored as two length bytes
        // and five characters, they are 0 to 6, so they fall both inside the length and inside the
        // text.
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            auto reader = core.MakeReader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
            EXPECT_TRUE(field.readsEmpty(reader.get(), engine)) << "cut at " << cut;
            EXPECT_TRUE(reader->IsOverrun()) << "cut at " << cut;
            // Rewinding has to clear the overrun mark too, or a reader could not be used again
            // after a failed read.
            reader->ResetRead();
            EXPECT_FALSE(reader->IsOverrun());
        }
    }
    // Covers the cut reads as well: a string that could not be read whole must not leave a handle
    // alive.
    EXPECT_EQ(core.LiveStringCount(), 0u);
}

TEST_F(MessageTest, LayoutIsLittleEndianWithExplicitWidths) {
    const std::vector<uint8_t> bytes = Written([](EngineMessage* m) {
        m->WriteByte(0x01);
        m->WriteWord(0x0302);
        m->WriteDWord(0x07060504);
        m->WriteFloat(1.0f);
        m->WriteString("ab");
    });
    // The word 0x0302 is stored as 2, 3 and the dword as 4 to 7, low byte first. 1.0f has the bits
    // 0x3f800000, which gives 00 00 80 3f. The string is a two-byte length, 2 and 0, then its
    // characters without a terminator.
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 0x00, 0x00, 0x80, 0x3f, 2, 0, 'a', 'b'};
    EXPECT_EQ(bytes, expected);
}

TEST_F(MessageTest, ReadStringCutsToCapacityAndStaysInStep) {
    auto m = core.NewMessage();
    m->WriteString("abcdefgh");
    m->WriteByte(42);
    m->ResetRead();
    char text[4];
    // Four bytes hold three characters and the terminator. The result counts the characters
    // copied, 3, not the 8 stored.
    EXPECT_EQ(m->ReadString(text, sizeof(text)), 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(m->ReadByte(), 42);  // the cut text was still consumed whole
    EXPECT_FALSE(m->IsOverrun());
}

TEST_F(MessageTest, ObjectReadsNullOnceRemovedAndFlushed) {
    auto m = core.NewMessage();
    m->WriteObject(live);
    m->WriteObject(nullptr);
    engine.RemoveObject(live);
    m->ResetRead();
    EXPECT_EQ(m->ReadObject(), live);  // removal waits for the end of the frame
    core.FlushRemovals();
    m->ResetRead();
    EXPECT_EQ(m->ReadObject(), nullptr);
    EXPECT_EQ(m->ReadObject(), nullptr);
    // Both nulls were read from data that is there, so a removed object must not look like a
    // message that ended early.
    EXPECT_FALSE(m->IsOverrun());
}

TEST_F(MessageTest, ForgedObjectBitsResolveToNull) {
    auto m = core.NewMessage();
    for (uint64_t bits : {uint64_t{0xffffffffffffffff}, uint64_t{0x0000000100000000}, uint64_t{0x12345678000000ff}}) {
        // Writes the value low byte first. The second pattern, for example, becomes four zero
        // bytes, a 1 and three more zero bytes.
        for (int i = 0; i < 8; ++i) m->WriteByte(static_cast<uint8_t>(bits >> (8 * i)));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m->ReadObject(), nullptr);
    EXPECT_FALSE(m->IsOverrun());
}

TEST_F(MessageTest, StartedMessagesAreRecordedWhenEnded) {
    // A number cast to a handle is enough, because the test just compares it with the recorded
    // one.
    auto* client = reinterpret_cast<ClientHandle>(uintptr_t{7});
    // A started message is finished by EndMessage or EndMessageFlags with no Release from the
    // caller, unlike one from CreateMessage.
    EngineMessage* m = engine.StartMessage(client, 155);
    m->WriteByte(3);
    EXPECT_EQ(engine.EndMessageFlags(m, 0x81), RESULT_OK);
    m = engine.StartMessage(nullptr, 154);
    EXPECT_EQ(engine.EndMessage(m), RESULT_OK);
    ASSERT_EQ(core.SentMessages().size(), 2u);
    EXPECT_EQ(core.SentMessages()[0].client, client);
    EXPECT_EQ(core.SentMessages()[0].id, 155);
    EXPECT_EQ(core.SentMessages()[0].flags, 0x81u);
    EXPECT_EQ(core.SentMessages()[0].bytes, std::vector<uint8_t>{3});
    EXPECT_EQ(core.SentMessages()[1].client, nullptr);

    // A created message is not a started one: ending it is refused and it stays the caller's.
    EngineMessage* created = nullptr;
    engine.Common()->CreateMessage(&created);
    EXPECT_NE(engine.EndMessage(created), RESULT_OK);
    created->Release();
}

TEST(StringHandles, LiveCountTracksCreateFreeAndLoad) {
    ServerEngine engine;
    Core& core = engine.GetCore();
    core.SetStringResource(1001, "Hello");
    StringHandle a = engine.CreateHString("a");
    StringHandle b = engine.LoadStringId(1001);
    EXPECT_EQ(engine.LoadStringId(1002), nullptr);
    EXPECT_STREQ(engine.GetHStringText(b), "Hello");
    // The failed load of 1002 must not count, so the two live strings are a and b.
    EXPECT_EQ(core.LiveStringCount(), 2u);
    engine.FreeHString(a);
    engine.FreeHString(a);        // twice: harmless
    engine.FreeHString(nullptr);  // null: harmless
    EXPECT_STREQ(engine.GetHStringText(a), "");
    EXPECT_STREQ(engine.GetHStringText(nullptr), "");
    // The second free of a must not lower the count again: it goes from 2 to 1, not to 0.
    EXPECT_EQ(core.LiveStringCount(), 1u);
    engine.FreeHString(b);
    EXPECT_EQ(core.LiveStringCount(), 0u);
}

}  // namespace
