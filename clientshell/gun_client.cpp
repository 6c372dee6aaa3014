// The local player's gun: set-up of its view model, the trigger, the fire
// messages, reloads, fire modes, laser, light and scope.
#include "clientshell/gun_client.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>
#include <numbers>

#include "clientshell/fx_manager.h"
#include "clientshell/game_client_shell.h"
#include "clientshell/game_settings.h"
#include "clientshell/hud.h"
#include "clientshell/kn_sound.h"
#include "clientshell/precache.h"
#include "common/engine_binding.h"
#include "common/item_ids.h"
#include "common/message_ids.h"
#include "platform/engine/engine_message.h"

namespace {

constexpr int32_t kLocalPlayerKind = 2;
constexpr int32_t kLifeStateAlive = 3;
constexpr int32_t kItemStateWorn = 7;
constexpr uint32_t kFlagHasViewModel = 0x10000;
constexpr uint32_t kFlagSelectorAnims = 0x20000;
constexpr uint32_t kFlagScopedHandCycled = 0x100000;
constexpr uint32_t kFlagTwinMagazine = 0x10;
constexpr float kPi = std::numbers::pi_v<float>;

// Animations the gun looks up itself, by table entry from 7.
constexpr const char* kGunAnimNames[] = {"fire", "fire_last", "fire_auto", "deploy1", "deploy2", "stow1",
                                         "reload0_clip0", "reload0_clip1", "reload1_clip0", "reload1_clip1",
                                         "selectfire0", "selectfire1", "dryfire", "zoom0", "zoom1", "reload2",
                                         "reload3"};

// First-person shell effects by calibre class; -1 where the class has none.
constexpr int32_t kFirstPersonShell[9] = {32, 34, 36, 38, 40, 181, 42, -1, -1};

float Now() { return g_pEngine->GetTime(); }

// Like the impact and light functions below, drops the request when there is no client shell, so
// the gun code may run without one.
void ShellSpriteFX(const SpriteFXRequest& request) {
    if (g_pClientShell) g_pClientShell->GetFXManager().CreateSpriteFX(request);
}
void ShellImpactFX(const ShotTrace& trace, const GunBase* gun) {
    if (g_pClientShell) g_pClientShell->GetFXManager().CreateImpactFX(trace, gun);
}
void ShellGameSound(int32_t id) { KnSound_PlayGameSound(id, nullptr); }
void ShellLightState(int32_t kind, bool on, ObjectHandle gun) {
    if (g_pClientShell) g_pClientShell->GetFXManager().SetLightState(kind, on, nullptr, gun);
}

// One message object to the server; nothing is sent when it cannot be made.
template <class Fill>
bool SendToServer(uint8_t id, uint32_t flags, Fill fill) {
    EngineMessage* message = nullptr;
    // The filler runs only once the message exists, so the lambdas need no null test of their own.
    if (g_pEngineCommon->CreateMessage(&message) != RESULT_OK || !message) return false;
    fill(*message);
    g_pEngine->SendMessageObject(message, id, flags);
    // Gives up the reference CreateMessage handed out; the message must not be touched after this.
    message->Release();
    return true;
}

void SendByte(uint8_t id, uint32_t flags, uint8_t value) {
    SendToServer(id, flags, [value](EngineMessage& m) { m.WriteByte(value); });
}

}  // namespace

const GunClientOutputs kGunClientShellOutputs = {ShellSpriteFX, ShellImpactFX, KnSound_PlayGunSound, ShellGameSound,
                                                 ShellLightState};
// The gun reaches its effects, sounds and lights through this copy, which can be changed, so
// entries can be replaced and later put back from the constant above.
GunClientOutputs g_GunClientOutputs = kGunClientShellOutputs;

GunClient::GunClient(bool createModel) : GunBase(createModel) {
    m_SavedShot.m_Dir = Vector3(0.0f, 0.0f, 1.0f);
    m_SavedShot.m_Energy = 1.0f;
    m_SavedShot.m_Spread = 1.0f;
}

// For a gun with an open magazine the chamber adds nothing: 29 in the magazine and one chambered
// count as 30, but as 29 with that flag. The result decides between loaded and empty animations
// and is the count sent when automatic fire stops.
int32_t GunClient::RoundsLeft() const {
    const GunInfo* row = GetRow();
    if (row && (GetTableFlags() & kGunFlagOpenMagazine)) return m_Magazine;
    return m_Magazine + (m_Chambered ? 1 : 0);
}

// The cycle of a gun with a fire selector is its single shot, else its automatic one.
float GunClient::CycleInterval() const {
    const GunInfo* row = GetRow();
    if (!row) return 0.0f;
    return row->m_FireModeSet != 0 ? row->m_SingleInterval : row->m_AutoInterval;
}

void GunClient::PlayAnim(int32_t entry) { m_ViewModel.Play(entry); }
void GunClient::SetLooping(bool looping) { m_ViewModel.SetLooping(looping); }

// ---------------------------------------------------------------------------
// Set-up

// Set up again, the gun is back in its first fire mode: the selector lever
// goes back to rest with it (a hook still on turns it by nothing).
void GunClient::RestSelector() { m_SelectorTransform = Matrix4(); }

// A new set-up starts unscoped, as the base's zoom does; the scope view ends
// first, while the reticle it was raised with is still known.
bool GunClient::SetItem(uint32_t id, uint16_t word) {
    LeaveZoom();
    const bool result = GunBase::SetItem(id, word);
    RestSelector();
    // A refresh-only word keeps the view model's set-up as it stands. Otherwise the set-up works
    // from the item the base has just taken, so it has to come after the base call.
    if (!(word & kAttachRefreshOnly)) ClientInitGun();
    return result;
}

// Keeps the same order of steps as SetItem; only the base call differs, which also takes the two
// counts.
bool GunClient::SetItemWithAmmo(uint32_t id, uint16_t word, int32_t magazine, int32_t spare) {
    LeaveZoom();
    const bool result = GunBase::SetItemWithAmmo(id, word, magazine, spare);
    RestSelector();
    if (!(word & kAttachRefreshOnly)) ClientInitGun();
    return result;
}

void GunClient::ClientInitGun() {
    const GunInfo* row = GetRow();
    const int32_t kind = GetItemKind();
    if (!row || (kind != ITEM_KIND_GUN && kind != ITEM_KIND_EQUIPMENT) || !m_hModel ||
        (m_AttachmentWord & kAttachRefreshOnly))
        return;
    // A zoom still pending from the former item would otherwise raise the scope on the new one at
    // a later Update.
    m_PendingZoom = 0.0f;
    m_EntrySaved = 0;
    // The placement holds two groups of values one after the other, the second starting at index
    // 3.
    const float* placement = row->m_ViewModelPlacement;
    m_ViewModel.Init(m_pOwner, m_hModel, placement, placement + 3, row->m_Presentation[2], row->m_Presentation[3],
                     row->m_ViewModelValue);
    if (GetTableFlags() & kFlagHasViewModel) m_ViewModel.SetHandSkins();

    ModelAnim* anims = m_ViewModel.m_Anims;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kGunAnimNames)); ++i) {
        // FIRE plus the index is the table entry, so the names must keep the order of the entries:
        // index 15, "reload2", lands on entry 22. That name and the last are looked up only for
        // guns that load single rounds or have the twin magazine flag.
        const bool reloadPair = i + FIRE >= RELOAD2;
        const bool loaders = (GetTableFlags() & (kGunFlagSingleRounds | kFlagTwinMagazine)) != 0;
        anims[FIRE + i] = reloadPair && !loaders ? NO_MODEL_ANIM : g_pEngine->GetAnimIndex(m_hModel, kGunAnimNames[i]);
    }
    // Milliseconds of animation per second of firing interval. An interval of 0.1 s gives a fire
    // animation of 135 ms, or 100 ms for hand-cycled guns and launchers.
    const bool slowBase = (GetTableFlags() & kGunFlagHandCycled) || row->m_Class == GUN_CLASS_LAUNCHER;
    const float base = slowBase ? 1000.0f : 1350.0f;
    const float cycle = CycleInterval();
    const bool twin = (GetTableFlags() & kFlagTwinMagazine) != 0;
    const bool single = (GetTableFlags() & kGunFlagSingleRounds) != 0;
    // A length of -1 is skipped by the loop below and leaves the animation as long as the model
    // has it. The 1500 and 2500 of the twin magazine equal the 1.5 and 2.5 seconds Reload waits,
    // so they must change together.
    const struct {
        int32_t entry;
        float milliseconds;
    } lengths[] = {
        {ViewModel::DEPLOY0, row->m_DeployTime * 1000.0f},
        {ViewModel::STOW0, row->m_StowTime * 1000.0f},
        {FIRE, base * row->m_SingleInterval},
        {FIRE_LAST, base * cycle},
        {DEPLOY2, (row->m_DeployTime + 0.5f) * 1000.0f},
        {STOW1, row->m_StowTime * 1000.0f},
        {RELOAD0_CLIP0, m_ChamberedReloadTime * 1000.0f},
        {RELOAD0_CLIP1, m_ChamberedReloadTime * 1000.0f},
        {RELOAD1_CLIP0, m_EmptyReloadTime * 1000.0f},
        {RELOAD1_CLIP1, m_EmptyReloadTime * 1000.0f},
        {SELECTFIRE0, row->m_ModeChangeDelay * 1000.0f},
        {SELECTFIRE1, row->m_ModeChangeDelay * 1000.0f},
        {DRYFIRE, base * cycle},
        {ZOOM0, 300.0f},
        {ZOOM1, 300.0f},
        {RELOAD2, twin ? 1500.0f : single ? m_ChamberedReloadTime * 1000.0f : -1.0f},
        {RELOAD3, twin ? 2500.0f : -1.0f},
    };
    AnimTracker* tracker = m_ViewModel.m_pTracker;
    for (const auto& length : lengths) {
        const ModelAnim anim = anims[length.entry];
        if (tracker && anim != NO_MODEL_ANIM && length.milliseconds >= 0.0f)
            g_pEngineModel->SetAnimLength(tracker, static_cast<uint32_t>(length.milliseconds), anim);
    }
    // Has to follow the loop above. Filled in earlier, a missing animation would pass its length
    // on to entry 0; a missing reload3, for example, would stretch it to 2500 ms. From here on an
    // entry the model lacks plays as entry 0.
    for (int32_t i = 0; i < ViewModel::kAnimCount; ++i)
        if (anims[i] == NO_MODEL_ANIM) anims[i] = anims[0];

    // Stays unset for fire mode sets 0 and 4, and for a model without a "j_safety" node.
    m_SelectorNode = NO_MODEL_NODE;
    if (row->m_FireModeSet != 0 && row->m_FireModeSet != 4) {
        ModelNode node = NO_MODEL_NODE;
        char name[60];
        // The walk starts from NO_MODEL_NODE and feeds each node back in to get the next; a failed
        // call marks the end.
        while (g_pEngine->GetNextModelNode(m_hModel, node, &node) == RESULT_OK) {
            if (g_pEngine->GetModelNodeName(m_hModel, node, name, sizeof(name)) == RESULT_OK &&
                std::strcmp(name, "j_safety") == 0) {
                m_SelectorNode = node;
                break;
            }
        }
    }
    g_pEngineModel->SetViewModelParams(m_hModel, static_cast<float>(row->m_Presentation[2]),
                                       static_cast<float>(row->m_Presentation[3]));
    // A silenced gun has its muzzle at another socket. If the model lacks the one wanted, this is
    // only reported and the set-up goes on with NO_MODEL_SOCKET.
    m_Silenced = (m_AttachmentWord & kAttachSilencer) ? 1 : 0;
    if (g_pEngineModel->FindSocket(m_hModel, m_Silenced ? "barrel_tip2" : "barrel_tip", &m_MuzzleSocket) !=
        RESULT_OK) {
        m_MuzzleSocket = NO_MODEL_SOCKET;
        g_pEngine->ConsolePrint("ERROR: The view model for the %s does not have a barrel_tip Socket (GunClient::Init)",
                                row->m_Name);
    }

    // Loads ahead what PullTrigger asks for: the row's own muzzle effect, 1 in its place when
    // silenced, and 29 for the light of the flash.
    PreCacheMgr::PreCacheSpriteFXById(row->m_Presentation[0]);
    PreCacheMgr::PreCacheSpriteFXById(1);
    PreCacheMgr::PreCacheSpriteFXById(29);
    const int32_t calibre = row->m_CartridgeKind;
    // The range has to be tested before the table is indexed. Class 5 loads effect 181, classes 7
    // and 8 load none, and class 9 would lie past the end.
    if (calibre < 0 || calibre > 8) {
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("GunClient", "GunClient::ClientInitGun(): no ammo size");
    } else if (kFirstPersonShell[calibre] >= 0) {
        PreCacheMgr::PreCacheSpriteFXById(kFirstPersonShell[calibre]);
    }
}

// ---------------------------------------------------------------------------
// Trigger

void GunClient::OnFirePressed() {
    ClientSeamTracef("GunClient::PrimaryHeld %u", GetItemId());
    // Stowed, the gun is out of the hand even before the switch completes.
    if (!m_Active) return;
    // An empty gun counts as one pull even in automatic mode, so a key held down gives one dry
    // click and not one per call. An automatic with rounds pulls again on each call while the key
    // is held.
    const bool onePull = m_FireMode != GUN_MODE_AUTOMATIC || RoundsLeft() == 0;
    // A pending zoom means the scope is still on its way up, and no shot is taken until Update has
    // applied it.
    if ((onePull && m_FireHeld) || m_PendingZoom != 0.0f) return;
    PullTrigger(nullptr);
    m_FireHeld = 1;
    ViewModel::RestartIdleTimer();
}

// Does not ask whether the gun is active: a release that arrives after the gun was stowed must
// still clear m_FireHeld, or the next press would be taken for a held key.
void GunClient::OnFireReleased() {
    ClientSeamTracef("GunClient::PrimaryReleased %u", GetItemId());
    m_FireHeld = 0;
    StopFiring();
}

// Returns whether the gun was already firing. Only the change from idle to firing reaches the base
// and the server, so repeated calls during one run send a single message.
bool GunClient::StartFiring() {
    const bool previous = m_TriggerHeld != 0;
    if (!previous) {
        GunBase::StartFiring();
        if (m_FireMode == GUN_MODE_AUTOMATIC && m_pOwner && m_pOwner->GetKind() == kLocalPlayerKind)
            SendToServer(MID_WEAPON_FIRE_AUTO, 0x80, [](EngineMessage&) {});
    }
    return previous;
}

bool GunClient::StopFiring() {
    const bool previous = m_TriggerHeld != 0;
    if (previous) {
        GunBase::StopFiring();
        SetLooping(false);
        // Reads the mode at this moment, so it must still be the one the run began in; otherwise
        // the server would not be told that the automatic fire ended.
        if (m_FireMode == GUN_MODE_AUTOMATIC && m_pOwner && m_pOwner->GetKind() == kLocalPlayerKind)
            SendByte(MID_WEAPON_FIRE_STOP, 0x80, static_cast<uint8_t>(RoundsLeft()));
    }
    return previous;
}

// The burst argument picks the error text alone; the message holds the same eye point and
// direction either way.
void GunClient::SendFire(const Vector3& eye, const Vector3& forward, bool burst) {
    const bool sent = SendToServer(MID_WEAPON_FIRE, 1, [&](EngineMessage& m) {
        m.WriteVectorC(eye);
        m.WriteVectorB(forward);
    });
    if (!sent)
        g_pEngine->ConsolePrint(burst ? "ERROR!!: CreateMessage Failed! In GunClient::PullTrigger. FullAuto"
                                      : "ERROR!!: CreateMessage Failed! In GunClient::PullTrigger. SingleShot");
}

// The base decides what the pull does, and its code steers the rest: a dry fire and an interrupted
// reload return early, and only GUN_FIRED goes on to animation, messages, rays, sound and flash.
// codeOut may be null and is written even when there is no table row.
void GunClient::PullTrigger(int32_t* codeOut) {
    // The round that empties the magazine stops the fire inside the base;
    // it still belongs to the run that was firing.
    const bool wasFiring = m_TriggerHeld != 0;
    int32_t code = GUN_NOTHING;
    GunBase::PullTrigger(&code);
    if (codeOut) *codeOut = code;
    const GunInfo* row = GetRow();
    if (!row) return;
    if (code == GUN_DRY_FIRE) {
        // The loop has to end first, or the dry-fire animation would be played with looping still
        // on.
        SetLooping(false);
        PlayAnim(DRYFIRE);
        m_FireSequence = 0;
        StopFiring();
        g_GunClientOutputs.gunSound(static_cast<int32_t>(m_TableIndex), 7, nullptr, true);
        SendToServer(MID_WEAPON_DRY_FIRE, 1, [](EngineMessage&) {});
        return;
    }
    // The pull only broke off a reload and fired nothing; the server gets the magazine count
    // reached so far.
    if (code == GUN_INTERRUPT_RELOAD) {
        SendByte(MID_RELOAD_ROUND, 1, static_cast<uint8_t>(m_Magazine));
        return;
    }
    if (code != GUN_FIRED) return;

    const float accuracy = m_pOwner ? m_pOwner->GetAccuracy() : 1.0f;
    const bool hasSelector = row->m_FireModeSet != 0;
    if (RoundsLeft() == 0) {
        // The shot that emptied the gun. Guns without the mode-change-empty flag, and hand-cycled
        // ones, have an animation of their own for it. The others play the plain one, but not at
        // the end of a run, whose firing animation is already showing.
        if (!(GetTableFlags() & kGunFlagModeChangeEmpty) || (GetTableFlags() & kGunFlagHandCycled)) {
            PlayAnim(FIRE_LAST);
            m_FireSequence = 0;
        } else if (!m_TriggerHeld && !wasFiring) {
            PlayAnim(FIRE);
        }
        SetLooping(false);
        // Hides the bullet piece, and the line after it bars the idle animation; Update allows
        // that again once there are rounds.
        ShowTopBullet(1);
        SetIdleAllowed(false);
        // Update winds down a sequence only for guns with a selector, so the others have to end
        // theirs here.
        if (!hasSelector) m_FireSequence = 0;
    } else if (!m_FireSequence || m_FireMode == GUN_MODE_SINGLE) {
        // The first shot of a sequence, and each shot in single mode. In the other modes the next
        // shot finds m_FireSequence set and takes the branch below.
        PlayAnim(FIRE);
        m_FireSequence = 1;
    } else if (!m_TriggerHeld) {
        // From the second shot on, the gun loops its automatic animation and counts as firing. In
        // automatic mode StartFiring then tells the server of a run, so the first shot has gone
        // out as a fire message of its own.
        PlayAnim(FIRE_AUTO);
        SetLooping(true);
        StartFiring();
    }

    Vector3 forward(0.0f, 0.0f, 1.0f), eye;
    if (m_pOwner) {
        m_pOwner->GetForward(&forward);
        m_pOwner->GetEyePosition(&eye);
    }
    const bool burst = m_FireMode == GUN_MODE_BURST;
    // Has to be worked out after StartFiring above. A burst is reported once, by the round that
    // finds m_BurstStart set. In the other modes only a shot outside a run is sent, since the
    // start and stop messages cover the rest.
    const bool send = burst ? m_BurstStart != 0 : !m_TriggerHeld && !wasFiring;
    if (burst) m_BurstStart = 0;
    if (send) SendFire(eye, forward, burst);

    TraceRays(eye, forward, accuracy, true);

    const float now = Now();
    if (m_pOwner && m_pOwner->GetKind() == kLocalPlayerKind && g_pClientShell) {
        // The spread goes into the kick twice: s = 2 gives -2 * pi / 180, about -0.035, as one
        // angle and -5 * 2 = -10 as another value.
        const float s = GetSpread(6.5f);
        g_pClientShell->GetPlayerView().AddKick(CycleInterval(), -s * kPi / 180.0f, 0.0f, 0.0f, -5.0f * s, false, 0);
    }
    if ((GetTableFlags() & kFlagScopedHandCycled) && m_Zoomed) {
        m_AnimEndTime = now + row->m_SingleInterval;
        // Update takes the scope down when this time comes and, with rounds left, has it raised
        // again. A cycle of 0.8 s puts it 1.6 s after the shot.
        m_ZoomRestoreTime = now + 2.0f * CycleInterval();
    } else {
        // The 1.35 is the stretch ClientInitGun gives most fire animations. With an automatic
        // interval of 0.1 s the end lies 0.135 s ahead, so each further shot of a run moves it on
        // before Update could return the gun to idle.
        m_AnimEndTime = now + 1.35f * (m_TriggerHeld || wasFiring ? row->m_AutoInterval : row->m_SingleInterval);
    }

    const int32_t muzzle = m_Silenced ? 1 : row->m_Presentation[0];
    g_GunClientOutputs.gunSound(static_cast<int32_t>(m_TableIndex), m_Silenced ? 10 : -1, nullptr, true);
    // Through the scope neither the flash nor its light is made; the sound above is played in any
    // case.
    if (!m_Zoomed) {
        SpriteFXRequest flash;
        flash.m_Flags = kFXViewSpace | kFXPrimary | kFXAttached;
        flash.m_Sfx = muzzle;
        flash.m_hObject = m_hModel;
        flash.m_Node = static_cast<int32_t>(m_MuzzleSocket);
        g_GunClientOutputs.spriteFX(flash);
        if (!m_Silenced) {
            bool nightVision = false;
            // Three equipment slots are searched, and the goggles count only when present and
            // worn. Worn, they bring a green flash of the screen in place of the light, which
            // otherwise depends on the player's setting.
            for (int slot = INV_EQUIPMENT1; m_pOwner && slot < INV_EQUIPMENT1 + 3; ++slot) {
                const ItemBase* item = m_pOwner->GetInventoryItem(slot);
                nightVision = nightVision || (item && item->IsPresent() && item->GetItemId() == ITEM_NIGHT_VISION &&
                                              item->GetState() == kItemStateWorn);
            }
            if (nightVision) {
                // Not over a flash grenade's white: the flash layer holds one
                // flash, and the green would end the blinding.
                if (!HUD_WhiteFlashShowing(nullptr)) HUD_Flash(0x08FF08u, 190, 0, 0.05f, 0.0f);
            } else if (g_pClientShell && g_pClientShell->GetGameSettings().m_MuzzleFlashLight) {
                SpriteFXRequest light;
                light.m_Flags = kFXPrimary;
                light.m_Sfx = 29;
                light.m_Pos = eye;
                light.m_Normal = forward;
                light.m_Poly = 0;
                g_GunClientOutputs.spriteFX(light);
            }
        }
    }
    // The shot of a hand-cycled gun throws out no case here.
    if (!(GetTableFlags() & kGunFlagHandCycled)) EjectShell(true);
}

// Shotguns perturb the aim once for all pellets, which then scatter by the
// row's accuracy; launchers trace nothing.
void GunClient::TraceRays(const Vector3& start, const Vector3& direction, float accuracy, bool updateSpread) {
    const GunInfo* row = GetRow();
    if (!row) return;
    ShotTrace trace;
    trace.m_Spread = accuracy;
    const auto ray = [&](const Vector3& dir) {
        // Each ray works on its own copy, so whatever TraceShot writes into one pellet's trace
        // does not reach the next.
        ShotTrace shot = trace;
        shot.m_Pos = start;
        shot.m_Dir = dir;
        shot.m_State = SHOT_NEW;
        // Each ray is scattered at its first step as the server's bullet is.
        shot.m_Flags = kShotPerturb;
        TraceShot(&shot);
    };
    if (row->m_Class == GUN_CLASS_SHOTGUN) {
        Vector3 dir = direction;
        // Changes dir in place and must stay outside the loop; inside it, the centre of the
        // pattern would wander from pellet to pellet.
        ComputeShotDirection(&dir, accuracy, false, true);
        for (int32_t pellet = 0; pellet < kShotgunPellets; ++pellet) ray(dir);
        if (updateSpread) UpdateSpread();
    } else if (row->m_Class == GUN_CLASS_LAUNCHER) {
        if (updateSpread) UpdateSpread();
    } else {
        ray(direction);
    }
}

// ---------------------------------------------------------------------------
// Frame

void GunClient::Update() {
    if (!m_Active) return;
    GunBase::Update();
    const GunInfo* row = GetRow();
    if (!m_hModel || !row) return;
    // A gun without the view model flag gets no animation update; its object is held at a fixed
    // position instead.
    if (GetTableFlags() & kFlagHasViewModel) m_ViewModel.Update();
    else g_pEngine->SetObjectPos(m_hModel, Vector3(18.36f, -20.0f, 33.0f));
    if (!m_pOwner || m_pOwner->GetLifeState() != kLifeStateAlive) return;

    const float now = Now();
    const int32_t rounds = RoundsLeft();
    // Brings the idle animation back by itself once an empty gun has rounds again, but not during
    // a reload or while scoped.
    if (!m_Reloading && !m_ViewModel.m_IdleAllowed && rounds > 0 && !m_Zoomed) {
        SetIdleAllowed(true);
        ViewModel::RestartIdleTimer();
    }
    if (row->m_FireModeSet != 0 && m_FireSequence) {
        // A burst winds down even with the key held, whereas a held automatic with rounds left
        // runs on.
        const bool burstHeld = m_FireMode == GUN_MODE_BURST && m_FireHeld;
        if (rounds == 0 || !m_FireHeld || burstHeld) {
            // Ends in two steps: firing stops as soon as the gun is ready again, but loop and
            // sequence last until the animation time is over, so the last cycle is seen in full.
            if (now >= m_ReadyTime) StopFiring();
            if (now >= m_AnimEndTime) {
                SetLooping(false);
                PlayAnim(ViewModel::IDLE0);
                m_FireSequence = 0;
                StopFiring();
            }
        }
    }
    // Reload sets state 1 for a magazine swap. When the animation is over the idle one starts in
    // state 2, and the clip sockets are reset only at the following Update, after which the state
    // is 0 again.
    if (m_ReloadAnimState == 1 && now >= m_AnimEndTime) {
        m_ReloadAnimState = 2;
        PlayAnim(ViewModel::IDLE0);
    } else if (m_ReloadAnimState == 2) {
        ShowClipSockets(0);
        m_ReloadAnimState = 0;
        ViewModel::RestartIdleTimer();
    }
    // m_AnimEndTime serves as the deadline of the raising animation, so the scope view appears
    // when the gun has reached the eye and not at the key press.
    if (m_PendingZoom != 0.0f && now >= m_AnimEndTime) {
        m_ViewModel.SetZoom(m_PendingZoom);
        m_ZoomFactor = m_PendingZoom;
        m_AnimEndTime = 0.0f;
        m_PendingZoom = 0.0f;
    }
    // Stands after the pending test on purpose: a scope taken down here comes up again at the next
    // Update at the earliest.
    if (m_ZoomRestoreTime != 0.0f && now >= m_ZoomRestoreTime) {
        // The scope comes back at the magnification it was stepped to.
        if (rounds > 0) m_PendingZoom = ViewModel::ZoomFactor();
        // Must follow the line above, which reads the magnification this call sets to 0.
        m_ViewModel.SetZoom(0.0f);
        m_ZoomRestoreTime = 0.0f;
    }
}

// ---------------------------------------------------------------------------
// Laser, light, scope and fire modes

void GunClient::PlayLightCode(int32_t code) {
    // Indexed by the code itself, with entry 0 as filler. ToggleTacLas also passes zoom codes,
    // which the range test drops before they could reach the table.
    static constexpr struct {
        int32_t sound, kind;
        bool on;
    } kCodes[5] = {{0, 0, false}, {45, 2, true}, {46, 2, false}, {45, 1, true}, {46, 1, false}};
    if (code < GUN_LIGHT_ON || code > GUN_LASER_OFF) return;
    g_GunClientOutputs.gameSound(kCodes[code].sound);
    g_GunClientOutputs.lightState(kCodes[code].kind, kCodes[code].on, m_hModel);
}

void GunClient::ToggleTacLas() {
    ClientSeamTracef("GunClient::SecondaryHeld %u", GetItemId());
    // Stowed, the gun is out of the hand even before the switch completes:
    // nothing comes on for it, and the server's action would be another item's.
    if (!m_Active) return;
    int32_t code = GUN_TOGGLE_NOTHING;
    // The returned level is the magnification and is used for a zoom in only; the code tells which
    // of light, laser or scope changed.
    const int32_t level = GunBase::ToggleTacLas(&code);
    if (code == GUN_TOGGLE_NOTHING) return;
    PlayLightCode(code);
    if (code == GUN_LIGHT_ON || code == GUN_LASER_ON) SetIdleAllowed(false);
    if (code == GUN_LIGHT_OFF || code == GUN_LASER_OFF) SetIdleAllowed(true);
    if (code == GUN_ZOOM_IN) {
        if (!m_Zoomed) {
            // Set at once, though the scope view follows 0.3 s later, so a reload or stow in
            // between already treats the gun as scoped. A further step with the scope up takes
            // effect without the delay.
            m_Zoomed = 1;
            SetIdleAllowed(false);
            m_LastZoomStep = 0.0f;
            m_ZoomFactor = static_cast<float>(level);
            PlayAnim(ZOOM0);
            m_AnimEndTime = Now() + 0.3f;
            m_PendingZoom = static_cast<float>(level);
        } else {
            m_ViewModel.SetZoom(static_cast<float>(level));
            m_ZoomFactor = static_cast<float>(level);
        }
    } else if (code == GUN_ZOOM_OUT) {
        m_ViewModel.SetZoom(0.0f);
        m_Zoomed = 0;
        SetIdleAllowed(true);
        // Without this, a scope lowered while still on its way up would appear after all when its
        // time came.
        m_PendingZoom = 0.0f;
        m_ZoomFactor = 0.0f;
        PlayAnim(ZOOM1);
    }
    // Despite the name of its id, the message carries the toggle code of the light, laser or
    // scope.
    SendByte(MID_KNIFE_ATTACK, 1, static_cast<uint8_t>(code));
    ViewModel::RestartIdleTimer();
}

void GunClient::ToggleLaserLight() {
    ClientSeamTrace("GunClient::ToggleLaserLight");
    // A gun put away takes no key: its beam would stay on after the next is
    // drawn. Its own switch-off (stow, reset, vision) comes as a callback.
    if (!m_Active && !m_InCallback) return;
    int32_t code = GUN_TOGGLE_NOTHING;
    GunBase::ToggleLaserLight(&code);
    if (code == GUN_TOGGLE_NOTHING) return;
    // Unlike ToggleTacLas, this method sends no message itself and leaves the idle animation as it
    // is.
    PlayLightCode(code);
    ViewModel::RestartIdleTimer();
}

void GunClient::ZoomIn() {
    ClientSeamTrace("GunClient::ZoomIn");
    // Only a scope that is up: not while it rises or is down for the bolt.
    if (!m_Zoomed || m_PendingZoom != 0.0f || m_ZoomFactor >= static_cast<float>(m_ZoomLevel2)) return;
    const float now = Now();
    // m_LastZoomStep is 0 only until the first step after scoping. That step goes through
    // ToggleTacLas, which tells the server; the magnification it set is then put back, so the view
    // grows smoothly from where it was.
    if (m_LastZoomStep == 0.0f && m_ZoomLevel1 != m_ZoomLevel2) {
        const float previous = m_ZoomFactor;
        ToggleTacLas();
        m_ViewModel.SetZoom(previous);
        m_ZoomFactor = previous;
    }
    // Calls less than 0.15 s apart count as one held key and add 5 per second: 0.02 s adds 0.1, up
    // to m_ZoomLevel2. After a longer pause the call only notes the time, so the view does not
    // leap.
    if (now - m_LastZoomStep < 0.15f) {
        m_ZoomFactor = std::min(static_cast<float>(m_ZoomLevel2), m_ZoomFactor + 5.0f * (now - m_LastZoomStep));
        m_ViewModel.SetZoom(m_ZoomFactor);
    }
    m_LastZoomStep = now;
}

void GunClient::ZoomOut() {
    ClientSeamTrace("GunClient::ZoomOut");
    // Stops at the lower level and never leaves the scope. With m_ZoomLevel1 at 4, a factor of
    // 4.05 and a gap of 0.02 s, the sum gives 3.95 and is held at 4.
    if (!m_Zoomed || m_PendingZoom != 0.0f || m_ZoomFactor <= static_cast<float>(m_ZoomLevel1)) return;
    const float now = Now();
    if (now - m_LastZoomStep < 0.15f) {
        m_ZoomFactor = std::max(static_cast<float>(m_ZoomLevel1), m_ZoomFactor - 5.0f * (now - m_LastZoomStep));
        m_ViewModel.SetZoom(m_ZoomFactor);
    }
    m_LastZoomStep = now;
}

void GunClient::UpdateFireSelector() {
    ClientSeamTrace("GunClient::UpdateFireSelector");
    // Put away, even before the switch completes, the gun turns nothing: the
    // server's change would fall to the item it already holds.
    if (!m_Active) return;
    // Has to be read before CycleFireMode, which changes m_FireMode itself and returns the lever's
    // angle. An angle of -1 or an unchanged mode ends here with nothing sent.
    const int32_t previous = m_FireMode;
    const int32_t angle = CycleFireMode();
    const GunInfo* row = GetRow();
    if (angle == -1 || m_FireMode == previous || !row) return;
    if (m_TriggerHeld) {
        // The run under way ends as it began, so the server stops its
        // automatic fire with the rounds left before it takes the new mode.
        const int32_t wanted = m_FireMode;
        m_FireMode = previous;
        StopFiring();
        m_FireMode = wanted;
    }
    ViewModel::RestartIdleTimer();
    SendByte(MID_FIRE_MODE_CHANGE, 0x81, static_cast<uint8_t>(m_FireMode));
    // Guns with selector animations turn the lever about the z axis, 90 degrees becoming about
    // 1.571 radians; the others only make a sound.
    if (GetTableFlags() & kFlagSelectorAnims) {
        PlayAnim(m_FireMode == GUN_MODE_SINGLE ? SELECTFIRE1 : SELECTFIRE0);
        Rotation turn;
        g_pEngineMath->RotateAroundAxis(&turn, Vector3(0.0f, 0.0f, 1.0f), static_cast<float>(angle) * kPi / 180.0f);
        g_pEngineMath->AlignRotation(&m_SelectorTransform, turn);
    } else {
        g_GunClientOutputs.gunSound(static_cast<int32_t>(m_TableIndex), m_FireMode == GUN_MODE_SINGLE ? 6 : 5,
                                    nullptr, true);
    }
}

// ---------------------------------------------------------------------------
// Reloading, drawing and stowing

void GunClient::LeaveZoom() {
    // Does nothing on an unscoped gun. Unlike the zoom out in ToggleTacLas it plays no animation
    // and sends nothing to the server.
    if (!m_Zoomed) return;
    m_ViewModel.SetZoom(0.0f);
    m_Zoomed = 0;
    m_PendingZoom = 0.0f;
}

bool GunClient::Reload() {
    ClientSeamTrace("GunClient::Reload");
    uint8_t started = 0;
    GunBase::Reload(&started);
    const GunInfo* row = GetRow();
    // A reload the base refuses changes nothing here, so a scope that is up stays up.
    if (!started || !row) return false;
    const float now = Now();
    const bool rounds = RoundsLeft() > 0;
    if (m_AttachmentWord & (kAttachMagazineA | kAttachMagazineB)) {
        // The base flips its alternate flag when it chose the long swap.
        const bool swap = (m_AttachmentWord & kAttachMagazineB) && m_ReloadPhase;
        if (rounds) {
            PlayAnim(swap ? RELOAD2 : RELOAD0_CLIP1);
            m_AnimEndTime = now + (swap ? 1.5f : m_ChamberedReloadTime);
        } else {
            PlayAnim(swap ? RELOAD3 : RELOAD1_CLIP1);
            m_AnimEndTime = now + (swap ? 2.5f : m_EmptyReloadTime);
        }
        // Starts the steps in Update that reset the clip sockets once the swap animation is over.
        if (swap) m_ReloadAnimState = 1;
    } else if (!rounds && !(GetTableFlags() & kGunFlagSingleRounds) && !(GetTableFlags() & kGunFlagChamberedReload)) {
        // The long reload is for an empty gun that loads by magazine and lacks the
        // chambered-reload flag; other guns without an extra magazine take the chambered time.
        PlayAnim(RELOAD1_CLIP0);
        m_AnimEndTime = now + m_EmptyReloadTime;
    } else {
        PlayAnim(RELOAD0_CLIP0);
        m_AnimEndTime = now + m_ChamberedReloadTime;
    }
    LeaveZoom();
    SetIdleAllowed(false);
    return true;
}

// The server started its reload (the counts it sent allow one) and took the
// other magazine; the next reload in the hand must take the one it takes.
void GunClient::FollowReloadOutOfHand() {
    if (GetRow() == nullptr || !(m_AttachmentWord & kAttachMagazineB) || (m_AttachmentWord & kAttachReloadBlocked))
        return;
    // With a full magazine or no spare rounds the server starts no reload, and a flip here would
    // put the two sides out of step.
    if (m_Magazine >= GetClipSize() || m_Spare == 0) return;
    m_ReloadPhase = m_ReloadPhase ? 0 : 1;
}

int32_t GunClient::ReloadOneRound() {
    // While the base still reports rounds missing, the animation for one more round is played. At
    // 0 the closing one follows: RELOAD3 with a round in the chamber, RELOAD2 without.
    const int32_t missing = GunBase::ReloadOneRound();
    if (missing > 0) {
        PlayAnim(RELOAD1_CLIP0);
    } else {
        PlayAnim(m_Chambered ? RELOAD3 : RELOAD2);
    }
    return missing;
}

float GunClient::Activate() {
    // Drawn again while scoped (an unchanged attachment word re-draws the gun
    // in hand), it starts unscoped as the base does: the scope view ends first.
    LeaveZoom();
    m_ViewModel.Deploy();
    uint8_t chambered = 0;
    const float deploy = GunBase::Activate(&chambered);
    // Clears what an earlier time in the hand may have left. A stale zoom or restore time, for
    // one, would let Update raise the scope on a gun just drawn.
    m_FireSequence = 0;
    m_TriggerHeld = 0;
    m_ReloadAnimState = 0;
    m_EntrySaved = 0;
    m_ZoomRestoreTime = 0.0f;
    m_PendingZoom = 0.0f;
    m_AlternateShell = 1;
    const GunInfo* row = GetRow();
    // Picks one of three draws: deploy1 when the base sets the flag, deploy2 with the bullet
    // hidden and idling barred for an empty gun, else the plain one.
    if (chambered) {
        PlayAnim(DEPLOY1);
        ShowTopBullet(0);
    } else if (RoundsLeft() == 0 && row && !(GetTableFlags() & kGunFlagModeChangeEmpty)) {
        ShowTopBullet(1);
        PlayAnim(DEPLOY2);
        SetIdleAllowed(false);
    } else {
        PlayAnim(ViewModel::DEPLOY0);
        ShowTopBullet(0);
    }
    if (row && m_TableIndex < GunTable::Count()) {
        // Turns the cartridge class into the ammo type of the display: class 2 gives 1, class 6
        // gives 5, and a class outside 0 to 8 gives 0.
        static constexpr int32_t kAmmoTypes[9] = {0, 1, 1, 3, 4, 4, 5, 6, 7};
        const int32_t calibre = row->m_CartridgeKind;
        const int32_t type = calibre >= 0 && calibre <= 8 ? kAmmoTypes[calibre] : 0;
        HUD_SetAmmoDisplay(type, row->m_Calibre, (m_AttachmentWord & kAttachMagazineA) ? row->m_RoundsExt
                                                                                         : row->m_RoundsStd);
        HUD_SetFireMode(m_FireMode);
        HUD_SetRoundsLoaded(RoundsLeft());
        HUD_SetSpareAmmo(m_Spare);
    }
    return deploy;
}

float GunClient::Deactivate() {
    const float stow = GunBase::Deactivate();
    const GunInfo* row = GetRow();
    if (RoundsLeft() == 0 && row && !(GetTableFlags() & kGunFlagModeChangeEmpty)) PlayAnim(STOW1);
    else PlayAnim(ViewModel::STOW0);
    SetLooping(false);
    if (m_Zoomed) {
        m_ViewModel.SetZoom(0.0f);
        m_Zoomed = 0;
    }
    // A run still marked as firing is ended here, so the server gets its stop message with the
    // rounds left.
    if (m_TriggerHeld) StopFiring();
    HUD_HideAmmo();
    m_ZoomRestoreTime = 0.0f;
    m_PendingZoom = 0.0f;
    return stow;
}

void GunClient::StopUse() {
    if (!m_Active) return;
    GunBase::StopUse();
    StopFiring();
}

void GunClient::Clear() {
    SetItem(ITEM_NOTHING, 0);
    // A gun taken from the hand with the key down never hears its release.
    m_FireHeld = 0;
    // Null in both places takes the hook off, so it no longer runs for a gun that holds no item.
    if (m_hModel) g_pEngine->SetModelHook(m_hModel, nullptr, nullptr);
}

void GunClient::Reapply() {
    // Also clears m_FireHeld, so a fire key still down counts as a fresh press at the next call.
    HideViewModel();
    GunBase::Reapply();
    LeaveZoom();
}

void GunClient::HideViewModel() {
    ClientSeamTracef("GunClient::HideViewModel %u", GetItemId());
    m_ViewModel.Hide();
    // Out of the hand, a press whose release went to another item is over.
    m_FireHeld = 0;
}

// Mode 1 hides the piece, -1 turns its present state over, and any other value shows it. A model
// without a "topbullet" piece is left alone.
void GunClient::ShowTopBullet(int32_t mode) {
    ClientSeamTracef("GunClient::ShowTopBullet %d", mode);
    ModelPiece piece = NO_MODEL_PIECE;
    if (!m_hModel || g_pEngineModel->FindPiece(m_hModel, "topbullet", &piece) != RESULT_OK) return;
    bool hidden = mode == 1;
    if (mode == -1) {
        g_pEngineModel->GetPieceHidden(m_hModel, piece, &hidden);
        hidden = !hidden;
    }
    g_pEngineModel->SetPieceHidden(m_hModel, piece, hidden);
}
