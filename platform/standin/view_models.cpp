// Placeholder first-person models: a gun with every animation, socket, piece
// and node the client gun asks for, an equipment item with the items' ones,
// and the head-bob rig.
#include "platform/standin/standin.h"
#include "platform/standin/standin_internal.h"

namespace standin {

// Fills one gun model entirely under the modelFile key. The names are plain string keys, so one
// that is misspelt or dropped here leaves the client gun's lookup without its entry. Unlike
// equipment, a gun gets nodes but no skin size.
void Core::AddPlaceholderGun(const std::string& modelFile) {
    SetModelAnims(modelFile, {"idle0", "idle1", "idle2", "idle3", "idle4", "deploy0", "stow0", "fire", "fire_last",
                              "fire_auto", "deploy1", "deploy2", "stow1", "reload0_clip0", "reload0_clip1",
                              "reload1_clip0", "reload1_clip1", "selectfire0", "selectfire1", "dryfire", "zoom0",
                              "zoom1", "reload2", "reload3"});
    Transform barrel;
    barrel.m_Pos = Vector3(0.0f, 0.0f, 20.0f);
    SetModelSocket(modelFile, "barrel_tip", barrel);
    // Only the position is replaced before the second socket is set, so both share the rest of the
    // transform; barrel_tip2 lies 26 - 20 = 6 units further along z.
    barrel.m_Pos = Vector3(0.0f, 0.0f, 26.0f);
    SetModelSocket(modelFile, "barrel_tip2", barrel);
    Transform port;
    port.m_Pos = Vector3(5.0f, 2.0f, 8.0f);
    SetModelSocket(modelFile, "case_eject", port);
    SetModelSocket(modelFile, "eyeball", Transform());
    SetModelPieces(modelFile, {"topbullet", "silencer", "clip1", "clip2", "aHandR_zTex1", "bHandR_zTex1",
                               "cHandR_zTex1", "dHandR_zTex1", "aHandL_zTex1", "bHandL_zTex1", "cHandL_zTex1",
                               "dHandL_zTex1"});
    SetModelNodes(modelFile, {"root", "j_safety"});
}

// Equipment gets a single socket, barrel_tip at z 30, and no nodes. Its skin size is set through
// SetModelSkinSize, from the two shared constants.
void Core::AddPlaceholderEquipment(const std::string& modelFile) {
    SetModelAnims(modelFile, {"idle0", "idle1", "idle2", "idle3", "idle4", "deploy0", "stow0", "pullpin", "firehigh",
                              "firelow", "primary", "primary2", "primary3", "secondary", "secondary2", "secondary3",
                              "fire", "stow1", "deploy1"});
    Transform barrel;
    barrel.m_Pos = Vector3(0.0f, 0.0f, 30.0f);
    SetModelSocket(modelFile, "barrel_tip", barrel);
    SetModelPieces(modelFile, {"bomb", "lcdscreen", "aHandR_zTex1", "bHandR_zTex1", "cHandR_zTex1", "dHandR_zTex1",
                               "aHandL_zTex1", "bHandL_zTex1", "cHandL_zTex1", "dHandL_zTex1"});
    SetModelSkinSize(modelFile, kEquipmentSkinWidth, kEquipmentSkinHeight);
}

// Overwrites width and height together on the model's entry, so the later of two calls decides.
void Core::SetModelSkinSize(const std::string& modelFile, uint32_t width, uint32_t height) {
    ModelDef& model = m_impl->Model(modelFile);
    model.skinWidth = width;
    model.skinHeight = height;
}

// Takes no file name: the animations and the socket must both go to kHeadBobModel, or the rig
// would be split over two models.
void Core::AddHeadBobRig() {
    SetModelAnims(kHeadBobModel, {"idle", "walk", "run_pistols", "run_rifles"});
    Transform attachment;
    attachment.m_Pos = Vector3(1.0f, -2.0f, 3.0f);
    SetModelSocket(kHeadBobModel, "GunAttachment", attachment);
}

}  // namespace standin
