// Water surfaces: a grid of heights spread by a damped ripple, fed by drops
// at a few random points, written into the engine grid's two byte planes.
#include "clientshell/fx_water.h"

#include <cmath>
#include <new>

#include "clientshell/fx_manager.h"
#include "common/engine_binding.h"
#include "common/util.h"

namespace {

constexpr float kGridYScale = 0.5f;
constexpr float kDropHold = 0.2f;  // the same points are hit for this long
constexpr uint8_t kShadeLevel = 127;
constexpr float kMaxShade = 128.0f;
constexpr float kLeastDamping = 0.001f;  // turbulence 1's

double Random01() { return static_cast<double>(UTIL_Random()) / 4294967296.0; }

// A cell count: whole, within 3-80; NaN gives the fewest.
int32_t CellCount(float value) {
    if (!(value >= PolyGridWave::kMinCells)) return PolyGridWave::kMinCells;
    if (value >= PolyGridWave::kMaxCells) return PolyGridWave::kMaxCells;
    return static_cast<int32_t>(value);
}

// Stores truncated within the byte's range; NaN gives 0.
int8_t ToHeight(float value) {
    if (!(value > -128.0f)) return value <= -128.0f ? -128 : 0;
    if (value >= 127.0f) return 127;
    return static_cast<int8_t>(value);
}
uint8_t ToShade(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= kMaxShade) return static_cast<uint8_t>(kMaxShade);
    return static_cast<uint8_t>(value);
}

}  // namespace

PolyGridWave::~PolyGridWave() {
    delete[] m_pBuffers[0];
    delete[] m_pBuffers[1];
}

void PolyGridWave::Init(ObjectHandle grid, const PolyGridWaveProperties& q) {
    m_hGrid = grid;
    const Vector3 colour = q.m_Colour * (1.0f / 255.0f);
    g_pEngine->SetObjectColour(grid, colour.x, colour.y, colour.z, q.m_Alpha);

    const int32_t subdivisions = q.m_Subdivisions < kMinCells   ? kMinCells
                                 : q.m_Subdivisions > kMaxCells ? kMaxCells
                                                                : q.m_Subdivisions;
    const float cellWidth = q.m_Width * kCellUnits / static_cast<float>(subdivisions);
    const int32_t rows = CellCount(std::ceil(q.m_Depth * kCellUnits / cellWidth));
    const float cellDepth = q.m_Depth * kCellUnits / static_cast<float>(rows);
    g_pEngine->SetObjectScaleVector(grid, Vector3(cellWidth, kGridYScale, cellDepth));
    g_pEngine->SetPolyGridSize(grid, static_cast<uint32_t>(subdivisions), static_cast<uint32_t>(rows), 0);
    g_pEngine->SetObjectRotation(grid, q.m_Rotation);
    g_pEngine->SetPolyGridTexture(grid, q.m_Texture);

    const float t = q.m_Turbulence;
    m_UpdateInterval = q.m_UpdateInterval;
    // Past turbulence 1 the damping would fall to nothing and below, and each
    // ripple would swell the surface until its heights overflowed: it stays
    // at turbulence 1's.
    const float damping = 0.02f - 0.019f * t;
    m_Damping = damping > kLeastDamping ? damping : kLeastDamping;
    m_DropInterval = 3.0f - 1.5f * t;
    m_DropStrength = 0.16f * t + 0.04f;
    SetupBuffers(q.m_Alpha);
}

void PolyGridWave::ChooseDropPoints() {
    for (int32_t i = 0; i < kDropPoints; ++i) {
        m_DropColumn[i] = static_cast<int32_t>(Random01() * (m_Columns - 2)) + 1;
        m_DropRow[i] = static_cast<int32_t>(Random01() * (m_Rows - 2)) + 1;
    }
}

// The grid's planes as the engine gives them; a grid it cannot give, or one
// too small to have inner cells, keeps no buffers and never ripples.
void PolyGridWave::SetupBuffers(float alpha) {
    delete[] m_pBuffers[0];
    delete[] m_pBuffers[1];
    m_pBuffers[0] = m_pBuffers[1] = nullptr;
    m_Columns = m_Rows = 0;
    PolyGridData data;
    if (g_pEngine->GetPolyGridData(m_hGrid, &data) != RESULT_OK || !data.m_pHeights || !data.m_pShades ||
        !data.m_pColourTable || data.m_Columns < kMinCells || data.m_Rows < kMinCells)
        return;
    m_Data = data;
    m_Columns = static_cast<int32_t>(data.m_Columns);
    m_Rows = static_cast<int32_t>(data.m_Rows);
    ChooseDropPoints();
    const size_t cells = static_cast<size_t>(m_Columns) * static_cast<size_t>(m_Rows);
    m_pBuffers[0] = new (std::nothrow) float[cells]();
    m_pBuffers[1] = new (std::nothrow) float[cells]();
    if (!m_pBuffers[0] || !m_pBuffers[1]) {
        delete[] m_pBuffers[0];
        delete[] m_pBuffers[1];
        m_pBuffers[0] = m_pBuffers[1] = nullptr;
        m_Columns = m_Rows = 0;
        return;
    }
    for (size_t i = 0; i < cells; ++i) {
        m_Data.m_pHeights[i] = 0;
        m_Data.m_pShades[i] = kShadeLevel;
    }
    m_Current = 0;
    for (uint32_t i = 0; i < kPolyGridColours; ++i) {
        float* entry = m_Data.m_pColourTable + i * 4;
        entry[0] = entry[1] = entry[2] = static_cast<float>(i) / 255.0f;
        entry[3] = alpha;
    }
}

void PolyGridWave::Update(float frameTime) {
    if (!m_pBuffers[0]) return;
    m_DropTime += frameTime;
    m_UpdateTime += frameTime;
    if (m_DropTime > m_DropInterval) {
        const int32_t drops = 1 + static_cast<int32_t>(Random01() * 4.0);
        float* heights = m_pBuffers[m_Current];
        for (int32_t i = 0; i < drops; ++i)
            heights[m_DropRow[i] * m_Columns + m_DropColumn[i]] +=
                static_cast<float>(1.0 + Random01()) * 0.5f * m_DropStrength;
        if (m_DropTime > m_DropInterval + kDropHold) {
            m_DropTime -= m_DropInterval + kDropHold;
            // One set of drops for a slow frame: the rest of its time is
            // dropped, not made up by a fresh set on every following frame.
            if (m_DropTime > m_DropInterval) m_DropTime = 0.0f;
            ChooseDropPoints();
        }
    }
    if (m_UpdateInterval > 0.0f && m_UpdateTime >= m_UpdateInterval) {
        m_UpdateTime -= m_UpdateInterval;
        // One ripple a frame at most: the rest of a slow frame is dropped, not
        // made up by a ripple on every following frame.
        if (m_UpdateTime >= m_UpdateInterval) m_UpdateTime = 0.0f;
        Ripple();
    }
}

void PolyGridWave::Ripple() {
    const float* source = m_pBuffers[m_Current];
    m_Current ^= 1;
    float* target = m_pBuffers[m_Current];
    const float keep = 1.0f - m_Damping;
    for (int32_t row = 1; row < m_Rows - 1; ++row) {
        for (int32_t column = 1; column < m_Columns - 1; ++column) {
            const int32_t i = row * m_Columns + column;
            const float sum = source[i - 1] + source[i + 1] + source[i - m_Columns] + source[i + m_Columns];
            const float value = (sum * 0.5f - target[i]) * keep;
            target[i] = value;
            m_Data.m_pHeights[i] = ToHeight(value * 127.0f);
            m_Data.m_pShades[i] = ToShade(value * 256.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// The effects manager's water list

void FXManager::CreatePolyGridWave(const PolyGridWaveProperties& wave) {
    ObjectCreateRecord record;
    record.m_ObjectType = OBJTYPE_POLY_GRID;
    record.m_Pos = wave.m_Pos;
    record.m_Scale = Vector3(1.0f, kGridYScale, 1.0f);
    ObjectHandle grid = g_pEngine->CreateObject(&record);
    if (!grid) return;
    PolyGridWave* water = new (std::nothrow) PolyGridWave();
    if (!water) {
        g_pEngine->RemoveObject(grid);
        return;
    }
    m_WaterSurfaces.InsertAfter(m_WaterSurfaces.m_pTail)->m_pData = water;
    water->Init(grid, wave);
}

void FXManager::UpdateWaterSurfaces() {
    for (LinkedListNode* node = m_WaterSurfaces.m_pHead; node; node = node->m_pNext)
        static_cast<PolyGridWave*>(node->m_pData)->Update(m_Preset.m_Time);
}

void FXManager::ClearWaterSurfaces() {
    while (LinkedListNode* node = m_WaterSurfaces.m_pHead) {
        PolyGridWave* water = static_cast<PolyGridWave*>(node->m_pData);
        if (g_pEngine && water->m_hGrid) g_pEngine->RemoveObject(water->m_hGrid);
        delete water;
        m_WaterSurfaces.Delete(node);
    }
}
