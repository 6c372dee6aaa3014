// A water surface: an engine poly grid whose heights ripple from random drops.
#pragma once

#include <cstdint>

#include "platform/engine/engine_interfaces.h"

struct PolyGridWaveProperties;

class PolyGridWave {
public:
    static constexpr int32_t kDropPoints = 5;
    static constexpr int32_t kMinCells = 3;  // drops land off the border
    static constexpr int32_t kMaxCells = 80;
    static constexpr float kCellUnits = 48.0f;

    PolyGridWave() = default;
    ~PolyGridWave();
    PolyGridWave(const PolyGridWave&) = delete;
    PolyGridWave& operator=(const PolyGridWave&) = delete;

    void Init(ObjectHandle grid, const PolyGridWaveProperties& properties);
    void SetupBuffers(float alpha);
    void Update(float frameTime);

    ObjectHandle m_hGrid = nullptr;
    int32_t m_Columns = 0, m_Rows = 0;
    PolyGridData m_Data;                  // the engine's planes and colour table
    float* m_pBuffers[2] = {};            // heights, columns x rows each
    int32_t m_Current = 0;
    float m_Damping = 0.08f;
    float m_UpdateInterval = 0.0f;        // 0: no ripple
    float m_DropInterval = 0.0f;
    float m_DropStrength = 0.0f;
    int32_t m_DropColumn[kDropPoints] = {};
    int32_t m_DropRow[kDropPoints] = {};
    float m_DropTime = 0.0f;
    float m_UpdateTime = 0.0f;

private:
    void ChooseDropPoints();
    void Ripple();
};
