// The hit boxes of a fighter's model, for fights in the server's own tests
// and through the whole module.
#pragma once

#include <vector>

#include "platform/standin/standin.h"

namespace kntest {

// The fighters' hit boxes in model space: the object's position is the body's
// centre, 56 units above the feet; the eye (position + 55) lies in "head".
// The names are those the damage zones know; the torso boxes use layout 1.
inline std::vector<standin::ModelNodeBox> FighterNodeBoxes() {
    std::vector<standin::ModelNodeBox> boxes = {
        {"head", {-5, 44, -5}, {5, 58, 6}, 0},
        {"neck_base", {-3, 38, -3}, {3, 44, 3}, 0},
        {"back_3", {-10, 18, -6}, {10, 38, 6}, 1},
        {"back_1", {-9, 4, -6}, {9, 18, 6}, 1},
        {"pelvis", {-9, -6, -6}, {9, 4, 6}, 0},
    };
    // Limbs, right side at +x; the left side mirrors it.
    const standin::ModelNodeBox right[] = {
        {"collar", {10, 30, -4}, {14, 38, 4}, 0},      {"shoulder", {10, 16, -3}, {14, 30, 3}, 0},
        {"elbow", {10, 2, -3}, {14, 16, 3}, 0},        {"middle_palm", {10, -4, -3}, {14, 2, 3}, 0},
        {"upper_leg", {1, -30, -4}, {8, -6, 4}, 0},    {"lower_leg", {1, -50, -4}, {8, -30, 4}, 0},
        {"ankle", {1, -56, -5}, {8, -50, 7}, 0},
    };
    for (const standin::ModelNodeBox& limb : right) {
        boxes.push_back({"r_" + limb.node, limb.min, limb.max, limb.layout});
        boxes.push_back({"l_" + limb.node, {-limb.max.x, limb.min.y, limb.min.z},
                         {-limb.min.x, limb.max.y, limb.max.z}, limb.layout});
    }
    return boxes;
}

}  // namespace kntest
