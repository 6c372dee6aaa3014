#include "object/path_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/path_oracle.h"
#include "tests/support/waypoint_level.h"

namespace path_tables_test {

// A graph's link table from explicit links (both ways), kNoPath elsewhere.
struct Link {
    int32_t a, b;
    uint16_t cost;
};
void FillLinks(PathTable* links, int32_t n, const std::vector<Link>& list) {
    ASSERT_TRUE(links->Allocate(n, kNoPath));
    for (int32_t i = 0; i < n; ++i) links->At(i, i) = 0;
    for (const Link& link : list) links->At(link.a, link.b) = links->At(link.b, link.a) = link.cost;
}

// The construction and the literal steps give the same bytes.
void ExpectSameRoutes(const PathTable& links) {
    const int32_t n = links.Rows();
    PathTable fast, literal;
    ASSERT_TRUE(fast.Allocate(n, 0x1234));
    ASSERT_TRUE(literal.Allocate(n, 0x1234));
    ASSERT_TRUE(BuildRouteTable(links, &fast));
    kntest::LiteralRoutes(links, kntest::LiteralWorkTable(links), &literal);
    const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(n) * sizeof(uint16_t);
    EXPECT_EQ(std::memcmp(fast.Entries(), literal.Entries(), bytes), 0);
    for (int32_t a = 0; a < n; ++a)
        for (int32_t b = 0; b < n; ++b)
            if (fast.At(a, b) != literal.At(a, b)) {
                ADD_FAILURE() << "first difference at [" << a << "][" << b << "]: " << fast.At(a, b) << " against "
                              << literal.At(a, b);
                return;
            }
}

// Random nodes linked by the level's rules: radii that overlap the distance,
// heights within both radii, some pairs blocked both ways, and copies of
// earlier nodes at the same spot (joined at cost 0).
void RandomLinks(uint32_t seed, int32_t n, PathTable* links) {
    kntest::LevelRandom random(seed);
    struct Node {
        float x, y, z, r;
    };
    std::vector<Node> nodes;
    for (int32_t i = 0; i < n; ++i) {
        if (i > 0 && random.Below(8) == 0) {
            nodes.push_back(nodes[random.Below(i)]);
            continue;
        }
        nodes.push_back({random.Between(0, 1200), random.Between(0, 60), random.Between(0, 1200),
                         random.Between(40, 260)});
    }
    ASSERT_TRUE(links->Allocate(n, kNoPath));
    for (int32_t i = 0; i < n; ++i) {
        links->At(i, i) = 0;
        for (int32_t j = i + 1; j < n; ++j) {
            const Node& a = nodes[i];
            const Node& b = nodes[j];
            const float d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
            const float rise = std::fabs(a.y - b.y);
            if (!(a.r + b.r > d) || rise > a.r || rise > b.r || (d > 0 && random.Below(5) == 0)) continue;
            links->At(i, j) = links->At(j, i) = static_cast<uint16_t>(d);
        }
    }
}

TEST(PathRoutes, RandomGraphsMatchTheLiteralSteps) {
    for (const int32_t n : {1, 2, 3, 17, 60, 150}) {
        for (uint32_t seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "n " << n << " seed " << seed);
            PathTable links;
            RandomLinks(seed * 977 + static_cast<uint32_t>(n), n, &links);
            ExpectSameRoutes(links);
        }
    }
}

// A square grid of equal links: most pairs have many cheapest paths, and the
// rule must pick the same one the literal steps pick.
TEST(PathRoutes, GridOfEqualPathsMatchesTheLiteralSteps) {
    const int32_t side = 12, n = side * side;
    std::vector<Link> list;
    for (int32_t k = 0; k < n; ++k) {
        if (k % side + 1 < side) list.push_back({k, k + 1, 150});
        if (k + side < n) list.push_back({k, k + side, 150});
    }
    PathTable links;
    FillLinks(&links, n, list);
    ExpectSameRoutes(links);
}

// Paths of 65535 units or more are unreachable, as the 16-bit work table makes them.
TEST(PathRoutes, PathsOf65535UnitsOrMoreAreUnreachable) {
    PathTable links;
    // 0-1-2-3 at 30000 each; 4-5-6 at 30000 and 35534 (65534 in all); 7-8-9 at 30000 and 35535.
    FillLinks(&links, 10, {{0, 1, 30000}, {1, 2, 30000}, {2, 3, 30000}, {4, 5, 30000}, {5, 6, 35534},
                           {7, 8, 30000}, {8, 9, 35535}});
    ExpectSameRoutes(links);
    PathTable routes;
    ASSERT_TRUE(routes.Allocate(10, 0));
    ASSERT_TRUE(BuildRouteTable(links, &routes));
    EXPECT_EQ(routes.At(0, 2), 1);
    EXPECT_EQ(routes.At(0, 3), kNoPath);
    EXPECT_EQ(routes.At(4, 6), 5);
    EXPECT_EQ(routes.At(7, 9), kNoPath);
    EXPECT_EQ(routes.At(9, 9), 9);
    EXPECT_EQ(routes.At(0, 4), kNoPath);  // another island
}

TEST(PathRoutes, CoincidentNodesJoinAtNoCost) {
    PathTable links;
    // 1 and 2 stand on one spot; 0 reaches 3 through either.
    FillLinks(&links, 4, {{0, 1, 100}, {1, 2, 0}, {0, 2, 100}, {2, 3, 50}, {1, 3, 50}});
    ExpectSameRoutes(links);
    PathTable routes;
    ASSERT_TRUE(routes.Allocate(4, 0));
    ASSERT_TRUE(BuildRouteTable(links, &routes));
    EXPECT_EQ(routes.At(0, 3), 2);  // the largest node before 3 on a cheapest path
    EXPECT_EQ(routes.At(1, 2), 1);
}

TEST(PathCacheChecksum, KnownVectorsAndChunking) {
    EXPECT_EQ(PathCacheChecksum(reinterpret_cast<const uint8_t*>("abc"), 3), 0x01DB4402u);
    EXPECT_EQ(PathCacheChecksum(nullptr, 0), 0u);
    const std::string text = "Kestrane waypoint level, read in pieces";
    PathCacheCrc pieces;
    for (size_t at = 0; at < text.size(); at += 7)
        pieces.Update(reinterpret_cast<const uint8_t*>(text.data()) + at, std::min<size_t>(7, text.size() - at));
    EXPECT_EQ(pieces.Value(), PathCacheChecksum(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace path_tables_test
