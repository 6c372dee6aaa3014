/*
 * Feeds hand-built byte messages to the purchase readers and checks what they return and store.
 * The cases fix the byte layouts, the limits on counts and the result of a short message: the
 * reader returns false, and a list request keeps a count of 0 while a single value keeps what the
 * caller had in it. A last case starts and releases the socket layer twice.
 */
#include "common/purchase_messages.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "serverlist/sdk_socket.h"
#include "tests/support/engine_fixture.h"

namespace {

class PurchaseMessagesTest : public kntest::BoundEngineTest {
protected:
    // Writing leaves the message positioned for more writing, so ResetRead puts it back to the
    // first byte before a reader gets it. The caller owns the message; a temporary passed as
    // Message(...).get() lives until the end of that full expression, which covers the read.
    std::unique_ptr<EngineMessage> Message(const std::vector<uint8_t>& bytes) {
        auto message = core().NewMessage();
        for (uint8_t b : bytes) message->WriteByte(b);
        message->ResetRead();
        return message;
    }
};

TEST_F(PurchaseMessagesTest, BuyItemReadsEveryEntryWithItsAttachments) {
    // The first byte is the entry count, 3. Each entry is slot, item, attachment count, then that
    // many attachments: 255 12 2 7 9, then 1 70 0, then 0 5 4 1 2 3 4.
    auto message = Message({3, 255, 12, 2, 7, 9, 1, 70, 0, 0, 5, 4, 1, 2, 3, 4});
    auto request = std::make_unique<BuyItemRequest>();
    ASSERT_TRUE(ReadBuyItem(message.get(), request.get()));
    ASSERT_EQ(request->m_Count, 3u);
    EXPECT_EQ(request->m_Entries[0].m_Slot, kPurchaseAnySlot);
    EXPECT_EQ(request->m_Entries[0].m_ItemId, 12);
    ASSERT_EQ(request->m_Entries[0].m_AttachmentCount, 2);
    EXPECT_EQ(request->m_Entries[0].m_Attachments[0], 7);
    EXPECT_EQ(request->m_Entries[0].m_Attachments[1], 9);
    EXPECT_EQ(request->m_Entries[1].m_Slot, 1);
    EXPECT_EQ(request->m_Entries[1].m_ItemId, 70);
    EXPECT_EQ(request->m_Entries[1].m_AttachmentCount, 0);
    EXPECT_EQ(request->m_Entries[2].m_AttachmentCount, 4);
    EXPECT_EQ(request->m_Entries[2].m_Attachments[3], 4);
}

TEST_F(PurchaseMessagesTest, BadRequestsLeaveNothingToActOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case buyCases[] = {
        {"empty", {}},
        {"entry cut short", {2, 0, 12, 0, 1}},
        {"attachments cut short", {1, 0, 12, 3, 7}},
        {"five attachments", {1, 0, 12, 5, 1, 2, 3, 4, 5}},
        {"255 entries announced, one sent", {255, 0, 12, 0}},
    };
    // Five attachments are all present in their case, so the refusal comes from the limit of four
    // and not from running out of bytes.
    for (const Case& c : buyCases) {
        auto message = Message(c.bytes);
        auto request = std::make_unique<BuyItemRequest>();
        EXPECT_FALSE(ReadBuyItem(message.get(), request.get())) << c.what;
        EXPECT_EQ(request->m_Count, 0u) << c.what;
    }
    auto sell = std::make_unique<SellItemRequest>();
    EXPECT_FALSE(ReadSellItem(Message({2, 0, 12, 1}).get(), sell.get()));
    EXPECT_EQ(sell->m_Count, 0u);
    AttachmentRequest attachment;
    attachment.m_Slot = 9;
    // The attachment id is missing here. The slot byte 1 was readable, yet 9 must survive, so the
    // output is filled only after a complete read.
    EXPECT_FALSE(ReadAttachmentRequest(Message({1, 12}).get(), &attachment));
    EXPECT_EQ(attachment.m_Slot, 9) << "untouched";
    uint8_t armour = 7;
    EXPECT_FALSE(ReadBuyArmour(Message({}).get(), &armour));
    EXPECT_EQ(armour, 7);
}

TEST_F(PurchaseMessagesTest, SellAttachmentAndArmourReadTheirFieldsInOrder) {
    auto sell = std::make_unique<SellItemRequest>();
    ASSERT_TRUE(ReadSellItem(Message({2, 0, 12, 6, kPurchaseEquipmentGun}).get(), sell.get()));
    ASSERT_EQ(sell->m_Count, 2u);
    EXPECT_EQ(sell->m_Entries[0].m_Slot, 0);
    EXPECT_EQ(sell->m_Entries[0].m_GunId, 12);
    EXPECT_EQ(sell->m_Entries[1].m_Slot, 6);
    EXPECT_EQ(sell->m_Entries[1].m_GunId, kPurchaseEquipmentGun);

    AttachmentRequest attachment;
    ASSERT_TRUE(ReadAttachmentRequest(Message({1, 12, 3}).get(), &attachment));
    EXPECT_EQ(attachment.m_Slot, 1);
    EXPECT_EQ(attachment.m_GunId, 12);
    EXPECT_EQ(attachment.m_AttachmentId, 3);

    uint8_t armour = 0;
    ASSERT_TRUE(ReadBuyArmour(Message({kPurchaseArmourNoChange}).get(), &armour));
    EXPECT_EQ(armour, kPurchaseArmourNoChange);
}

TEST(SdkSocketTest, StartupSucceedsAndCleanupIsHarmless) {
    EXPECT_EQ(SDK_SocketStartup(), 0);
    SDK_SocketCleanup();
    EXPECT_EQ(SDK_SocketStartup(), 0) << "a second start after a release works too";
    SDK_SocketCleanup();
}

}  // namespace
