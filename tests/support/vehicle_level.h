// Vehicle objects for the level builders and the loopback worlds: a ground
// path, a transport truck with its seats for a spawn manager, helicopter and
// plane paths; and any object list as world description text.
#pragma once

#include <string>
#include <vector>

#include "platform/standin/standin.h"

namespace kntest {

// Positions are "x y z" texts.

// A chain of vehicle nodes "<prefix>0", "<prefix>1" ... through the points, `time` seconds each.
inline std::vector<standin::WorldObjectDesc> VehiclePathObjects(const std::string& prefix,
                                                                const std::vector<std::string>& points,
                                                                float time = 1.0f) {
    std::vector<standin::WorldObjectDesc> nodes;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string next = i + 1 < points.size() ? prefix + std::to_string(i + 1) : "";
        nodes.push_back({"VehicleNode",
                         {{"Name", prefix + std::to_string(i)}, {"NextNode", next}, {"Pos", points[i]},
                          {"Time", std::to_string(time)}}});
    }
    return nodes;
}

struct TransportOptions {
    std::string manager = "BlueIn";  // the spawn manager the truck belongs to
    int seats = 4;
    std::string type = "GROUND";
    bool retreat = true;  // false: no retreat path
    bool reverseOnRetreat = false;
    bool hasGun = true;
    std::string mesh;  // empty: the default vehicle model
};

// The truck "Truck" parks at x 0, drives its advance path "Adv" east to x 600
// (three legs, 1 s each) and backs out along "Ret"; its seats stand at the drop
// point (x 600 .. , z 100) with a proxy "TruckProxy".
inline std::vector<standin::WorldObjectDesc> TransportObjects(const TransportOptions& options = {}) {
    std::vector<standin::WorldObjectDesc> objects = {
        {"SpawnVehicle",
         {{"Name", "Truck"}, {"AttachToSpawnManager", options.manager}, {"Pos", "0 40 -400"},
          {"VPathAdvance", "Adv0"}, {"VPathRetreat", options.retreat ? "Ret0" : ""}, {"Sound", "snd/truck.wav"},
          {"VehicleType", options.type}, {"HasBushMaster", options.hasGun ? "1" : "0"},
          {"ReverseOnRetreat", options.reverseOnRetreat ? "1" : "0"}, {"Dims", "60 40 120"}, {"MeshName", options.mesh}}},
        {"SpawnVehicleFake", {{"Name", "TruckProxy"}, {"AttachToSpawnVehicle", "Truck"}, {"Pos", "600 40 -400"}}},
    };
    for (int i = 0; i < options.seats; ++i)
        objects.push_back({"SpawnPoint",
                           {{"Name", "Seat" + std::to_string(i)}, {"AttachToSpawnManager", "Truck"},
                            {"Pos", std::to_string(600 + 40 * i) + " 0 -300"}}});
    for (auto& node : VehiclePathObjects("Adv", {"200 40 -400", "400 40 -400", "600 40 -400"})) objects.push_back(node);
    if (options.retreat)
        for (auto& node : VehiclePathObjects("Ret", {"400 40 -400", "200 40 -400", "0 40 -400"})) objects.push_back(node);
    return objects;
}

// A helicopter climbing, levelling and descending, and a plane across the sky.
inline std::vector<standin::WorldObjectDesc> AircraftPathObjects() {
    auto objects = VehiclePathObjects("Heli", {"0 400 0", "400 600 0", "800 600 0", "1200 400 0"});
    for (auto& node : VehiclePathObjects("Plane", {"-2000 2000 0", "0 2000 0", "2000 2000 0", "4000 2000 0"}))
        objects.push_back(node);
    return objects;
}

// The objects as world description text, every value quoted.
inline std::string WorldObjectsText(const std::vector<standin::WorldObjectDesc>& objects) {
    std::string text;
    for (const standin::WorldObjectDesc& desc : objects) {
        text += "object " + desc.className + "\n";
        for (const auto& [name, value] : desc.properties) text += "  " + name + " \"" + value + "\"\n";
        text += "end\n";
    }
    return text;
}

}  // namespace kntest
