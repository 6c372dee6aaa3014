/*
 * Fills an object's creation record from named properties asked of a getter callback. Order
 * decides which property wins: the whole Flags word is stored before the single flag properties
 * change bits in it, and the Skin list before the numbered Skin properties replace single names.
 * Texts are cut to fit the record.
 */
#include <cstdio>
#include <cstring>

#include "common/engine_binding.h"
#include "platform/engine/engine_types.h"

namespace {

constexpr size_t kMaxCopiedText = 127;

// Copies at most 127 characters and always ends the text.
void CopyText(char (&dest)[ObjectCreateRecord::kNameSize], const char* src) {
    // A 200-character source gives length 127, so the terminator lands at index 127.
    const size_t length = strnlen(src, kMaxCopiedText);
    std::memcpy(dest, src, length);
    dest[length] = '\0';
}

void SetBit(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

struct FlagProperty {
    const char* name;
    uint32_t bit;
};

constexpr FlagProperty kFlagProperties[] = {
    {"Visible", OF_VISIBLE},        {"Shadow", OF_SHADOW},   {"RotateableSprite", OF_ROTATABLE_SPRITE},
    {"Solid", OF_SOLID},            {"Gravity", OF_GRAVITY}, {"TouchNotify", OF_TOUCH_NOTIFY},
    {"Rayhit", OF_RAY_HIT},
};

}  // namespace

// Properties that do not exist leave their fields as they are.
void ObjectCreateRecord::FillFromProperties(ObjectCreateRecord* record, PropertyGetterFn getter, void* context) {
    PropertyValue prop;

    if (getter(context, "Name", &prop) == RESULT_OK) CopyText(record->m_Name, prop.text);
    if (getter(context, "Pos", &prop) == RESULT_OK) record->m_Pos = prop.vec;
    if (getter(context, "Rotation", &prop) == RESULT_OK) record->m_Rotation = prop.rot;
    if (getter(context, "Flags", &prop) == RESULT_OK) record->m_Flags = static_cast<uint32_t>(prop.longValue);

    // A property given as false clears its bit even when Flags set it; a missing one keeps that
    // bit.
    for (const FlagProperty& flag : kFlagProperties) {
        if (getter(context, flag.name, &prop) == RESULT_OK) SetBit(record->m_Flags, flag.bit, prop.boolValue);
    }

    if (getter(context, "Filename", &prop) == RESULT_OK) CopyText(record->m_Filename, prop.text);

    // The skin list is a console line: each command's first word is the next skin.
    if (getter(context, "Skin", &prop) == RESULT_OK) {
        // Parse gets an ended text even if the getter filled the whole buffer.
        prop.text[PropertyValue::kTextSize - 1] = '\0';
        CommandWords parse;
        parse.Init(prop.text);
        int skin = 0;
        while (skin < kSkinCount && g_pEngineCommon->Parse(&parse) == RESULT_OK) {
            // A command without words uses up no slot, so the names stay packed from slot 0.
            if (parse.m_nArgs > 0) CopyText(record->m_SkinNames[skin++], parse.m_Args[0]);
        }
    }

    if (getter(context, "Chromakey", &prop) == RESULT_OK) SetBit(record->m_Flags2, OF2_CHROMAKEY, prop.boolValue);

    // An index without its own property keeps the name it has by now.
    for (int skin = 0; skin < kSkinCount; ++skin) {
        char name[16];
        std::snprintf(name, sizeof(name), "Skin%d", skin);
        if (getter(context, name, &prop) == RESULT_OK) CopyText(record->m_SkinNames[skin], prop.text);
    }
}
