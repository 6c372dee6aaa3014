// A picture larger than one texture, shown as a grid of 256 x 256 tiles
// ("<prefix>01.dtx", "<prefix>02.dtx" ... row by row from the top-left),
// the grid centred on the picture.
#pragma once

#include <cstdint>
#include <vector>

#include "clientshell/widgets.h"
#include "platform/engine/engine_interfaces.h"

class TiledBitmap {
public:
    static constexpr int32_t kTileSize = 256;

    TiledBitmap() = default;
    virtual ~TiledBitmap();  // unloads
    TiledBitmap(const TiledBitmap&) = delete;
    TiledBitmap& operator=(const TiledBitmap&) = delete;

    // 0 for a null prefix, else 1 (a tile that fails to load is reported and
    // stays empty). A width or height of 0 or less has no tiles.
    int32_t Load(int32_t width, int32_t height, const char* prefix);
    void Unload();
    // Lays the tiles over the picture rectangle, cut to the clip rectangle;
    // 0 when nothing is loaded.
    int32_t Place(const Rect& picture, const Rect& clip);
    int32_t SetColour(uint32_t colour);  // 0 when nothing is loaded
    void Draw();

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetMarginX() const { return m_MarginX; }
    int32_t GetMarginY() const { return m_MarginY; }
    int32_t GetTilesAcross() const { return m_Across; }
    int32_t GetTilesDown() const { return m_Down; }
    int32_t GetTileCount() const { return static_cast<int32_t>(m_Quads.size()); }
    const DrawQuad& GetQuad(int32_t tile) const { return m_Quads[static_cast<size_t>(tile)]; }
    TextureHandle GetTexture(int32_t tile) const { return m_Textures[static_cast<size_t>(tile)]; }

private:
    int32_t m_Width = 0, m_Height = 0;
    int32_t m_MarginX = 0, m_MarginY = 0;  // how far the grid reaches left of and above the picture
    int32_t m_Across = 0, m_Down = 0;
    std::vector<DrawQuad> m_Quads;
    std::vector<TextureHandle> m_Textures;
};
