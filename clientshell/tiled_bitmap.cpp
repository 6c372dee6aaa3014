/*
 * Draws a picture larger than one texture as a grid of tiles. Load sizes the grid, makes one quad
 * and one texture slot for each tile and reads the textures; Place then works out corners and
 * texture coordinates for a screen position, and Draw submits the quads. The quads and textures
 * are parallel vectors filled row by row, so one index names the same tile in both. Load leaves
 * the quads without size or colour, so Place and SetColour must run between it and Draw.
 */
#include "clientshell/tiled_bitmap.h"

#include <cstdio>

#include "common/engine_binding.h"

namespace {
constexpr const char* kOwner = "client";

// Rounds up without adding to pixels first, so a huge size cannot overflow: 256 gives 255 / 256 +
// 1 = 1, 257 gives 2.
int32_t TilesFor(int32_t pixels) {
    return pixels > 0 ? (pixels - 1) / TiledBitmap::kTileSize + 1 : 0;
}
}  // namespace

TiledBitmap::~TiledBitmap() { Unload(); }

int32_t TiledBitmap::Load(int32_t width, int32_t height, const char* prefix) {
    // Runs before the prefix test, so a null prefix also drops the earlier picture.
    Unload();
    if (!prefix) return 0;
    m_Width = width;
    m_Height = height;
    m_Across = TilesFor(width);
    m_Down = TilesFor(height);
    // With no tiles one way there is no grid: 300 by 0 would otherwise report two tiles across and
    // hold no quads.
    if (m_Across == 0 || m_Down == 0) m_Across = m_Down = 0;
    // Half the grid less half the picture: a width of 300 needs 2 tiles, so 2 * 128 - 150 = 106
    // pixels spill over on the left.
    m_MarginX = m_Across * (kTileSize / 2) - width / 2;
    m_MarginY = m_Down * (kTileSize / 2) - height / 2;
    const size_t count = static_cast<size_t>(m_Across) * static_cast<size_t>(m_Down);
    if (count == 0) return 1;
    // Zeroed, as the colour too: callers set one before drawing.
    m_Quads.assign(count, DrawQuad());
    for (DrawQuad& quad : m_Quads) EngineDraw::SetQuadColour(&quad, 0);
    m_Textures.assign(count, nullptr);
    for (size_t k = 0; k < count; ++k) {
        char name[520];
        std::snprintf(name, sizeof(name), "%s%02i.dtx", prefix, static_cast<int>(k + 1));
        if (g_pEngineTexture->CreateTextureFromFile(&m_Textures[k], name) != RESULT_OK || !m_Textures[k]) {
            // The slot stays, as null, so that later tiles keep their index; Unload skips it.
            m_Textures[k] = nullptr;
            g_pEngine->SetErrorLocation(__FILE__, __LINE__);
            g_pEngine->ReportError(kOwner, "TiledBitmap::Load: Couldn't load texture \"%s\"\n", name);
        }
    }
    return 1;
}

void TiledBitmap::Unload() {
    for (TextureHandle texture : m_Textures)
        if (texture) g_pEngineTexture->ReleaseTexture(texture);
    m_Textures.clear();
    m_Quads.clear();
    m_Width = m_Height = m_MarginX = m_MarginY = m_Across = m_Down = 0;
}

int32_t TiledBitmap::Place(const Rect& picture, const Rect& clip) {
    if (m_Quads.empty()) return 0;
    constexpr float kTile = static_cast<float>(kTileSize);
    const float gridX = static_cast<float>(picture.x) - static_cast<float>(m_MarginX);
    const float gridY = static_cast<float>(picture.y) - static_cast<float>(m_MarginY);
    const float clipLeft = static_cast<float>(clip.x);
    const float clipTop = static_cast<float>(clip.y);
    // Edges are the last pixel inside, not one past it: x 0 with width 100 ends at 99.
    const float clipRight = clipLeft + static_cast<float>(clip.w) - 1.0f;
    const float clipBottom = clipTop + static_cast<float>(clip.h) - 1.0f;
    const bool emptyClip = clip.w <= 0 || clip.h <= 0;
    for (int32_t row = 0; row < m_Down; ++row) {
        for (int32_t column = 0; column < m_Across; ++column) {
            DrawQuad* quad = &m_Quads[static_cast<size_t>(row * m_Across + column)];
            float left = gridX + kTile * static_cast<float>(column);
            float top = gridY + kTile * static_cast<float>(row);
            float right = left + kTile - 1.0f;
            float bottom = top + kTile - 1.0f;
            if (emptyClip || right < clipLeft || left > clipRight || bottom < clipTop || top > clipBottom) {
                // Draw submits all quads, so a tile outside the clip is shrunk to nothing rather
                // than left out.
                EngineDraw::SetQuadUVRect(quad, 0.0f, 0.0f, 0.0f, 0.0f);
                EngineDraw::SetQuadRect(quad, left, top, 0.0f, 0.0f);
                continue;
            }
            float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
            if (left < clipLeft) {
                // The texture is cut in the same proportion as the tile: left -106 against a clip
                // at 0 starts at 106 / 256 = 0.414.
                u0 = (clipLeft - left) / kTile;
                left = clipLeft;
            }
            if (top < clipTop) {
                v0 = (clipTop - top) / kTile;
                top = clipTop;
            }
            if (right > clipRight) {
                u1 = 1.0f - (right - clipRight) / kTile;
                right = clipRight;
            }
            if (bottom > clipBottom) {
                v1 = 1.0f - (bottom - clipBottom) / kTile;
                bottom = clipBottom;
            }
            EngineDraw::SetQuadUV(quad, u0, v0, u1, v1);
            // Half a pixel outwards turns the inclusive edges back into full widths: 0 to 99
            // becomes -0.5 to 99.5, 100 wide.
            EngineDraw::SetQuadCorners(quad, left - 0.5f, top - 0.5f, left - 0.5f, bottom + 0.5f, right + 0.5f,
                                       bottom + 0.5f, right + 0.5f, top - 0.5f);
        }
    }
    return 1;
}

int32_t TiledBitmap::SetColour(uint32_t colour) {
    if (m_Quads.empty()) return 0;
    for (DrawQuad& quad : m_Quads) EngineDraw::SetQuadColour(&quad, colour);
    return 1;
}

void TiledBitmap::Draw() {
    EngineDraw* draw = g_pEngineDraw;
    draw->SetBlendMode(2);
    draw->EndPrimitives(1);
    draw->SetTestMode(0);
    draw->SetFillMode(1);
    draw->SetCullMode(0);
    draw->SetTransformMode(3);
    draw->SetColourOp(0);
    draw->SetZBufferMode(0);
    for (size_t k = 0; k < m_Quads.size(); ++k) {
        draw->BeginPrimitives(m_Textures[k]);
        draw->DrawPrimQuad(&m_Quads[k], 1);
    }
}
