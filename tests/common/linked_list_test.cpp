/*
 * Tests three helpers of the common code: the doubly linked list, Vector3 with the pitch and yaw
 * conversion, and the random generator. The list tests lean on Nodes, which walks a list and
 * checks its links, tail and count, so calling it is itself a test. The vector tests go to the
 * ends of the float range, where a plain sum of squares breaks down. The random tests work on a
 * global state, which their fixture saves and puts back.
 */
#include "common/linked_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <numbers>
#include <vector>

#include "common/util.h"
#include "tests/support/engine_fixture.h"

namespace {

// Walks the list both ways and checks the links agree with the count.
std::vector<LinkedListNode*> Nodes(const LinkedList& list) {
    std::vector<LinkedListNode*> forward;
    LinkedListNode* previous = nullptr;
    for (LinkedListNode* node = list.m_pHead; node; node = node->m_pNext) {
        EXPECT_EQ(node->m_pPrev, previous);
        forward.push_back(node);
        previous = node;
    }
    // After the walk, previous is the last node reached, or null for an empty list, so this one
    // check covers both cases.
    EXPECT_EQ(list.m_pTail, previous);
    EXPECT_EQ(static_cast<int32_t>(forward.size()), list.m_nCount);
    return forward;
}

TEST(LinkedList, InsertAfterNullOnAnEmptyListMakesHeadAndTail) {
    LinkedList list;
    LinkedListNode* node = list.InsertAfter(nullptr);
    EXPECT_EQ(list.m_pHead, node);
    EXPECT_EQ(list.m_pTail, node);
    EXPECT_EQ(list.m_nCount, 1);
    EXPECT_EQ(node->m_pData, nullptr);
}

TEST(LinkedList, InsertsAtHeadMiddleAndTail) {
    LinkedList list;
    LinkedListNode* b = list.InsertAfter(nullptr);
    LinkedListNode* d = list.InsertAfter(b);      // after the tail: new tail
    // A null position means the front, also when the list already has nodes. The order grows as b,
    // then b d, then a b d, then a b c d.
    LinkedListNode* a = list.InsertAfter(nullptr);  // new head
    LinkedListNode* c = list.InsertAfter(b);      // middle
    EXPECT_EQ(Nodes(list), (std::vector<LinkedListNode*>{a, b, c, d}));
}

TEST(LinkedList, GetAtInsideAndOutsideTheList) {
    LinkedList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    list.Allocate(3);
    const auto nodes = Nodes(list);
    EXPECT_EQ(list.GetAt(0), list.m_pHead);
    EXPECT_EQ(list.GetAt(2), nodes[2]);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(100), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(LinkedList, DeleteHeadMiddleTailAndTheLastNode) {
    LinkedList list;
    list.Allocate(4);
    // These pointers are taken before any deletion. Later expectations may name only the nodes
    // still in the list, since the others are gone.
    auto n = Nodes(list);
    list.Delete(n[1]);
    EXPECT_EQ(Nodes(list), (std::vector<LinkedListNode*>{n[0], n[2], n[3]}));
    list.Delete(n[0]);
    list.Delete(n[3]);
    EXPECT_EQ(Nodes(list), (std::vector<LinkedListNode*>{n[2]}));
    list.Delete(n[2]);
    EXPECT_EQ(list.m_nCount, 0);
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    // Deleting null on the emptied list must not count down to -1.
    list.Delete(nullptr);
    EXPECT_EQ(list.m_nCount, 0);
}

TEST(LinkedList, AllocateReplacesTheNodesButZeroKeepsThem) {
    LinkedList list;
    list.Allocate(5);
    int data = 0;
    // Marks the old head. An allocator may hand out the same address again, so the null data of
    // the new nodes, not their addresses, shows that they were replaced.
    list.m_pHead->m_pData = &data;
    // A count of zero does nothing here, so Allocate(0) cannot be used to empty a list.
    list.Allocate(0);
    EXPECT_EQ(list.m_nCount, 5);
    list.Allocate(3);
    const auto nodes = Nodes(list);
    ASSERT_EQ(nodes.size(), 3u);
    for (LinkedListNode* node : nodes) EXPECT_EQ(node->m_pData, nullptr);
}

TEST(LinkedList, UnlinkAndLinkAfterMoveANodeBetweenLists) {
    LinkedList from, to;
    from.Allocate(2);
    to.Allocate(1);
    LinkedListNode* moved = from.m_pHead;
    // Unlink takes the node out but keeps it alive, with both links cleared, so it can go straight
    // into another list. LinkAfter then returns the new count of the list that receives it.
    from.Unlink(moved);
    EXPECT_EQ(moved->m_pNext, nullptr);
    EXPECT_EQ(moved->m_pPrev, nullptr);
    EXPECT_EQ(Nodes(from).size(), 1u);
    EXPECT_EQ(to.LinkAfter(to.m_pTail, moved), 2);
    EXPECT_EQ(to.m_pTail, moved);
    // Called for the checks inside it; the returned nodes are not needed.
    Nodes(to);

    LinkedList empty;
    LinkedListNode* other = to.m_pHead;
    to.Unlink(other);
    EXPECT_EQ(empty.LinkAfter(nullptr, other), 1);
    EXPECT_EQ(empty.m_pHead, other);
    EXPECT_EQ(empty.m_pTail, other);
    empty.Unlink(nullptr);
    LinkedList none;
    none.Unlink(other);  // an empty list leaves the node alone
    EXPECT_EQ(empty.m_nCount, 1);
}

TEST(Vector3, LengthDotSumAndSetLength) {
    Vector3 v;
    v.Set(3.0f, 0.0f, 4.0f);
    EXPECT_FLOAT_EQ(v.Length(), 5.0f);
    // 3 * 1 + 0 * 2 + 4 * 3 = 15.
    EXPECT_FLOAT_EQ(v.Dot(Vector3(1.0f, 2.0f, 3.0f)), 15.0f);
    Vector3 out;
    EXPECT_EQ(&v.Sum(Vector3(1.0f, 1.0f, 1.0f), out), &out);
    EXPECT_EQ(out, Vector3(4.0f, 1.0f, 5.0f));
    // Going from length 5 to 10 doubles each component, giving (6, 0, 8). A zero vector has no
    // direction to stretch and stays as it is.
    v.SetLength(10.0f);
    EXPECT_EQ(v, Vector3(6.0f, 0.0f, 8.0f));
    Vector3 zero(0.0f, 0.0f, 0.0f);
    zero.SetLength(10.0f);
    EXPECT_EQ(zero, Vector3(0.0f, 0.0f, 0.0f));
}

// Squares of components beyond about 1.8e19 overflow a float and those below
// about 1e-19 vanish: the length and the scaling must still come out right.
TEST(Vector3, LengthAndSetLengthAtTheEdgesOfTheFloatRange) {
    // At 1e19 the component 3e19 squares to 9e38, above the float maximum of about 3.4e38. At
    // 1e-30 the square would be 9e-60, which a float can only hold as 0. The true length is 5 *
    // scale in both cases, so dividing by scale must give 5.
    for (const float scale : {1e19f, 1e30f, 1e-20f, 1e-30f, 1e-37f}) {  // of (3, 0, 4)
        SCOPED_TRACE(scale);
        Vector3 v(3.0f * scale, 0.0f, 4.0f * scale);
        EXPECT_FLOAT_EQ(v.Length() / scale, 5.0f);
        v.SetLength(10.0f);
        EXPECT_NEAR(v.x, 6.0f, 1e-5f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_NEAR(v.z, 8.0f, 1e-5f);
    }
    // A length below the normal range would make 1 / length infinite (a
    // unit vector of infinities and NaNs): such a vector has none, and stays.
    const float tiny = std::numeric_limits<float>::denorm_min();
    // For a length of 1e-40 the reciprocal would be 1e40, more than a float can hold. Length
    // therefore reports 0 for these vectors and SetLength treats them like the zero vector.
    for (const Vector3& below : {Vector3(3.0f * tiny, 0.0f, 4.0f * tiny), Vector3(1e-40f, 0.0f, 0.0f),
                                 Vector3(0.0f, -1e-39f, 1e-39f)}) {
        EXPECT_EQ(below.Length(), 0.0f);
        Vector3 kept = below;
        kept.SetLength(10.0f);
        EXPECT_EQ(kept, below);
    }
    // Infinite and NaN components have no length to scale by.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3 infinite(inf, 0.0f, 0.0f);
    EXPECT_EQ(infinite.Length(), inf);
    Vector3 nan(std::nanf(""), 0.0f, 0.0f);
    EXPECT_TRUE(std::isnan(nan.Length()));
}

class PitchYawTest : public kntest::BoundEngineTest {};

TEST_F(PitchYawTest, AnglesOfTheForwardVector) {
    constexpr float kHalfPi = std::numbers::pi_v<float> / 2.0f;
    struct Case {
        float pitch, yaw;  // rotation built from these
        float wantPitch, wantYaw;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, kHalfPi, 0.0f, kHalfPi},
        {0.0f, -kHalfPi, 0.0f, -kHalfPi},
        {0.3f, 0.0f, 0.3f, 0.3f},       // looking down: positive; yaw is the angle off +z
        {-kHalfPi, 0.0f, -kHalfPi, 0.0f},  // straight up
    };
    for (const Case& c : cases) {
        Rotation rotation;
        g_pEngineMath->SetupEuler(&rotation, c.pitch, c.yaw, 0.0f);
        // 99 lies far outside the expected angles, so an output that was never written fails the
        // check.
        float pitch = 99.0f, yaw = 99.0f;
        UTIL_RotationToPitchYaw(rotation, &pitch, &yaw);
        EXPECT_NEAR(pitch, c.wantPitch, 1e-3f) << c.pitch << " " << c.yaw;
        if (c.pitch != -kHalfPi) {  // straight up: the sign of a zero x decides
            EXPECT_NEAR(yaw, c.wantYaw, 1e-3f) << c.pitch << " " << c.yaw;
        }
        EXPECT_TRUE(std::isfinite(yaw));
    }
}

class RandomTest : public ::testing::Test {
protected:
    // The generator state is global to the process. Each test starts from a freshly constructed
    // RandomState, and TearDown restores the old one so that other tests see no difference.
    void SetUp() override { saved = g_RandomState; g_RandomState = RandomState(); }
    void TearDown() override { g_RandomState = saved; }
    RandomState saved;
};

TEST_F(RandomTest, UnseededSequence) {
    // These values hold only from the unseeded state and in this order, since each call moves the
    // state on.
    EXPECT_EQ(UTIL_Random(), 1741542611u);
    EXPECT_EQ(UTIL_Random(), 2722985568u);
    EXPECT_EQ(UTIL_Random(), 3329365985u);
    EXPECT_EQ(g_RandomState.c, 1u);
}

#if defined(KN_SERVER_BUILD)
TEST_F(RandomTest, SeedingTakesTheClockAndTheMultiplierHalves) {
    UTIL_SeedRandom();
    EXPECT_EQ(g_RandomState.ah, 27334u);
    EXPECT_EQ(g_RandomState.al, 37061u);
    EXPECT_EQ(g_RandomState.x & 0xFFFFu, 0u);
    EXPECT_EQ(g_RandomState.c & 0xFFFFu, 0u);
    // The shift leaves the low 16 bits of the time in the upper half. The comparison allows a
    // difference of 2 because the clock may tick between the seeding and this call.
    const uint32_t clockBits = static_cast<uint32_t>(std::time(nullptr)) << 16;
    EXPECT_NEAR(static_cast<double>(g_RandomState.x >> 16), static_cast<double>(clockBits >> 16), 2.0);
}
#endif

}  // namespace
