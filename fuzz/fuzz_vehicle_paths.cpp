// Fuzzes vehicle paths built from node chains: node names drawn from a small
// set (so names repeat), next-node links (cycles and links to shared names
// included), times and positions. Every node links its chain; every chain
// must end, each spline point must lie within the box of its four control
// points, and a vehicle on the first node's path samples the count its
// control chain gives and then drives without leaving the numbers.
// Input: records of 16 bytes: name (byte), next (byte; 255: none), the time's
// tenths (word), three positions (signed words); what is left over is ignored.
// Seeds: fuzz/corpus/fuzz_vehicle_paths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/engine_binding.h"
#include "fuzz/fuzz_digest.h"
#include "object/class_registry.h"
#include "object/object_dll.h"
#include "object/vehicles.h"
#include "object/world_services.h"
#include "platform/standin/standin.h"

namespace {

constexpr size_t kRecordSize = 16;
constexpr size_t kMaxNodes = 40;
constexpr int kNames = 12;

void Require(bool condition) {
    if (!condition) std::abort();
}

ClassDefinition* g_Classes[] = {&g_ClassDef_BaseClass, &g_ClassDef_BaseVirtual, &g_ClassDef_VehicleNode,
                                &g_ClassDef_Vehicle};

struct Engine {
    Engine() {
        BindEngineInterfaces(&engine);
        g_pObjectDLLEngine = &engine;
        engine.RegisterClasses(g_Classes, static_cast<int>(std::size(g_Classes)));
    }
    standin::ServerEngine engine;
};

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

bool Within(float value, float a, float b, float c, float d) {
    const float low = std::min(std::min(a, b), std::min(c, d));
    const float high = std::max(std::max(a, b), std::max(c, d));
    const float slack = 1e-3f * std::max(1.0f, std::max(std::fabs(low), std::fabs(high)));
    return value >= low - slack && value <= high + slack;
}

void CheckSpline(const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3, knfuzz::Digest& digest) {
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        const Vector3 at = VehiclePath::Evaluate(p0, p1, p2, p3, t);
        Require(Within(at.x, p0.x, p1.x, p2.x, p3.x));
        Require(Within(at.y, p0.y, p1.y, p2.y, p3.y));
        Require(Within(at.z, p0.z, p1.z, p2.z, p3.z));
        digest.Add(at.x);
        digest.Add(at.y);
        digest.Add(at.z);
    }
}

// The chain from a node in order, ending where it repeats.
std::vector<VehicleNode*> ChainFrom(VehicleNode* first) {
    std::vector<VehicleNode*> chain;
    for (VehicleNode* node = first; node; node = node->m_pNext) {
        for (VehicleNode* seen : chain)
            if (seen == node) return chain;
        chain.push_back(node);
        Require(chain.size() <= kMaxNodes);
    }
    return chain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Engine world;
    standin::ServerEngine& engine = world.engine;
    engine.RemoveAllObjects();
    VehicleRegistry::Clear();
    engine.DropRecords();  // the last run's lines and sends, kept by the engine for tests to read
    engine.GetCore().SetTime(1.0f);
    knfuzz::Digest digest;

    std::vector<VehicleNode*> nodes;
    for (size_t at = 0; at + kRecordSize <= size && nodes.size() < kMaxNodes; at += kRecordSize) {
        const uint8_t* r = data + at;
        const std::string name = "N" + std::to_string(r[0] % kNames);
        const std::string next = r[1] == 255 ? "" : "N" + std::to_string(r[1] % kNames);
        const float time = static_cast<float>(static_cast<uint16_t>(Word(r + 2))) / 10.0f;
        const std::string pos = std::to_string(Word(r + 4)) + " " + std::to_string(Word(r + 6)) + " " +
                                std::to_string(Word(r + 8));
        const ObjectHandle object = engine.CreateWorldObject(
            {"VehicleNode", {{"Name", name}, {"NextNode", next}, {"Time", std::to_string(time)}, {"Pos", pos}}});
        auto* node = dynamic_cast<VehicleNode*>(engine.HandleToObject(object));
        Require(node != nullptr);
        nodes.push_back(node);
    }
    engine.RunFrame(0.01f);  // the nodes' first updates
    for (VehicleNode* node : nodes) node->LinkNext();
    for (VehicleNode* node : nodes) {
        const std::vector<VehicleNode*> chain = ChainFrom(node);
        digest.Add(chain.size());
        for (size_t i = 0; i + 3 < chain.size() && i < 4; ++i)
            CheckSpline(chain[i]->m_Pos, chain[i + 1]->m_Pos, chain[i + 2]->m_Pos, chain[i + 3]->m_Pos, digest);
    }

    if (!nodes.empty()) {
        const bool timed = size % 2 == 0;
        const ObjectHandle object = engine.CreateWorldObject(
            {"Vehicle",
             {{"IsAModel", "1"}, {"VPath", nodes[0]->NameText()}, {"Speed", std::to_string(size % 200)},
              {"UsePathTimes", timed ? "1" : "0"}, {"InitialDelay", "0"}}});
        auto* vehicle = dynamic_cast<Vehicle*>(engine.HandleToObject(object));
        Require(vehicle != nullptr);
        engine.RunFrame(1.0f);  // registered; the path is built on the update after
        engine.RunFrame(0.01f);
        Require(vehicle->m_PathBuilt == 1);
        // The vehicle's first node is the last of the path's name: its chain is the control chain.
        const size_t control = ChainFrom(VehicleNode::FindByName(nodes[0]->NameText())).size();
        const size_t samples = vehicle->SampledNodes().size();
        Require(samples == (control < 3 ? 0 : control == 3 ? 2 : 4 * (control - 3) + 1));
        digest.Add(samples);
        vehicle->m_NextStartTime = 0.0f;
        for (int frame = 0; frame < 20; ++frame) {
            engine.RunFrame(0.04f);
            Vector3 pos;
            engine.GetObjectPos(object, &pos);
            Require(std::isfinite(pos.x) && std::isfinite(pos.y) && std::isfinite(pos.z));
            digest.Add(pos.x);
            digest.Add(vehicle->m_Moving);
        }
    }
    engine.RemoveAllObjects();
    digest.Report(data, size);
    return 0;
}
