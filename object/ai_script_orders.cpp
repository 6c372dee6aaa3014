// The orders training scripts give an AI character (walk to a node, speak a
// line, play an animation, take a pose, fire at something) and the replies
// that tell the ordering object when each is over.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <vector>

#include "common/anim_controller.h"
#include "common/engine_binding.h"
#include "common/message_ids.h"
#include "common/util.h"
#include "object/ai_geometry.h"
#include "object/ai_services.h"
#include "object/level_props.h"
#include "object/server_sound_util.h"
#include "object/server_utils.h"

namespace {

constexpr uint32_t kReplyFlags = 128;
constexpr uint32_t kSpeechFlags = 128;
constexpr uint8_t kCharacterSpeech = 17;  // MID_SOUND sub-type
constexpr uint16_t kNoNode = 65535;
constexpr float kFacingCos = 0.93969f;
constexpr uint32_t kLyingFlags = 0x5;

// Whether the character faces its fire target: the gun ready as for any
// aim, and the flat direction to the target within the facing cone of the
// view. The character only turns about the vertical, so a target well above
// or below its eye would never be faced in three dimensions.
bool FacesFireTarget(aiPlayer& self, ObjectHandle target) {
    if (!self.AimAtTarget(target, -1.0f)) return false;
    Vector3 at, forward;
    g_pEngine->GetObjectPos(target, &at);
    g_pEngineMath->GetRotationVectors(self.m_AimRotation, nullptr, nullptr, &forward);
    const Vector3 toward = FlatDirection(self.m_EyePosition, at);
    // Straight above or below: no turn brings it any nearer.
    if (toward.Length() == 0.0f) return true;
    return toward.Dot(FlatDirection(Vector3(), forward)) >= kFacingCos;
}

// A reply to an orderer that is still there.
void Reply(ObjectHandle self, ObjectHandle orderer, uint8_t id) {
    if (orderer && g_pEngine->HandleToObject(orderer)) SendObjectOrder(self, orderer, id, kReplyFlags);
}

// The reply that an order ended, with the order forgotten first: an orderer
// that answers with the next order at once keeps it.
void ReplyEnded(ObjectHandle self, ObjectHandle* orderer, uint8_t id) {
    const ObjectHandle told = *orderer;
    *orderer = nullptr;
    Reply(self, told, id);
}

// Whether an orderer whose order is being cut is still to hear so: within one
// run of cuts each hears it once. One that orders again from every answer (a
// line or animation repeated until something else comes) would else restart
// and be cut again in turn, as long as the chain of messages allowed.
bool FirstTold(std::vector<ObjectHandle>& told, ObjectHandle orderer) {
    if (std::find(told.begin(), told.end(), orderer) != told.end()) return false;
    told.push_back(orderer);
    return true;
}

// Frees an order's engine string on every path out of the reader.
struct OwnedHString {
    StringHandle handle;
    ~OwnedHString() {
        if (handle) g_pEngine->FreeHString(handle);
    }
};

}  // namespace

// Every field is read before anything acts; an overrun order is dropped, and
// so is any order to a dying or dead character: a body neither walks, talks,
// plays an animation nor lies down (which would make it one to revive).
void aiPlayer::OnMessage(ObjectHandle sender, uint8_t id, EngineMessage* reader) {
    if (reader == nullptr || m_LifeState == 5 || m_LifeState == 6) return;
    switch (id) {
        case MID_SCRIPT_MOVE: {
            const uint16_t node = reader->ReadWord();
            if (reader->IsOverrun()) return;
            ScriptMove(sender, node == kNoNode ? -1 : static_cast<int32_t>(node));
            return;
        }
        case MID_SCRIPT_TALK: {
            const OwnedHString file{reader->ReadHString()};
            const ObjectHandle lookAt = reader->ReadObject();
            const uint8_t volume = reader->ReadByte();
            if (reader->IsOverrun()) return;
            Speak(sender, file.handle, lookAt, volume);
            return;
        }
        case MID_SCRIPT_ANIMATE: {
            const OwnedHString name{reader->ReadHString()};
            const ObjectHandle object = reader->ReadObject();
            if (reader->IsOverrun()) return;
            PlayAnimation(sender, name.handle, object);
            return;
        }
        case MID_FIRE_WEAPON: {
            const ObjectHandle target = reader->ReadObject();
            if (reader->IsOverrun()) return;
            Talk(sender, target);
            return;
        }
        case MID_SCRIPT_POSE: {
            const OwnedHString pose{reader->ReadHString()};
            const uint8_t zone = reader->ReadByte();
            if (reader->IsOverrun()) return;
            SetPose(sender, pose.handle, zone);
            return;
        }
        default: return;
    }
}

// A goal outside the graph or with no way to it from the nearest node ends
// the order at once; the graph's next-hop table is only asked inside it.
void aiPlayer::ScriptMove(ObjectHandle sender, int32_t goal) {
    // A body that is down (the lying pose) walks nowhere, and no think step
    // runs while it lies to end the walk: the order ends at once.
    if (m_LifeState == 4) {
        Reply(m_hObject, sender, MID_MOVE_DONE);
        return;
    }
    EndCutOrders();
    aiPathCache* graph = aiPathCache::Get();
    m_GoalNode = goal;
    m_State = AISTATE_GOTO;
    m_CurrentNode = kRouteFromOwnPosition;
    m_NextNode = graph ? graph->FindNearestNode(m_Position.x, m_Position.y, m_Position.z, kNearestNodeRadius) : -1;
    const bool inGraph = graph && goal >= 0 && goal < graph->NodeCount();
    if (!inGraph || m_NextNode == -1 || graph->NextHop(goal, m_NextNode) == -1) {
        m_GoalNode = -1;
        m_State = AISTATE_IDLE;
        // The walk under way (if any) stops here: its orderer is no longer one to answer.
        m_hMoveOrderer = nullptr;
        Reply(m_hObject, sender, MID_MOVE_DONE);
        g_pEngine->SetErrorLocation(__FILE__, __LINE__);
        g_pEngine->ReportError("aiPlayer", "aiPlayer::MID_SCRIPT_MOVE: %s can't find his path!", GetName());
        return;
    }
    SetRouteLeg();
    // A new walk has its own move-on when blocked, whatever the last one used.
    m_StuckCount = 0;
    m_hMoveOrderer = sender;
}

// The length counts only when the file's header was read; anything else is
// a line of no length that ends at the next think step.
void aiPlayer::Speak(ObjectHandle sender, StringHandle soundFile, ObjectHandle lookAt, uint8_t volume) {
    // A line ordered from the answer is cut by this one in its turn.
    std::vector<ObjectHandle> told;
    while (m_Speaking) {
        m_Speaking = 0;
        if (!FirstTold(told, m_hSpeechOrderer)) m_hSpeechOrderer = nullptr;
        ReplyEnded(m_hObject, &m_hSpeechOrderer, MID_SPEECH_DONE);
    }
    float length = ServerSoundUtil::ReadWavLength(soundFile) ? ServerSoundUtil::GetLastWavLength() : 0.0f;
    if (!std::isfinite(length) || length < 0.0f) length = 0.0f;
    m_Speaking = 1;
    m_SpeechStart = ServerTime();
    m_SpeechLength = m_SpeechRemaining = length;
    m_SpeechHundredths = static_cast<int32_t>(std::min(length * 100.0f, 2.0e9f));
    if (EngineMessage* message = NewServerMessage()) {
        message->WriteByte(kCharacterSpeech);
        message->WriteByte(static_cast<uint8_t>(m_PlayerIndex));
        message->WriteHString(soundFile);
        message->WriteObject(lookAt);
        message->WriteByte(volume);
        SendServerMessage(message, MID_SOUND, nullptr, kSpeechFlags);
    }
    m_hSpeechOrderer = sender;
}

// A body that is down (the lying pose) plays no ordered animation: it would
// stand up in it, and no think step looks for its end while it lies. The
// order ends at once and the body stays down. So does an order whose
// animation the model lacks, with no "death1" to play instead: the pose in
// progress, looping, would never end it.
void aiPlayer::PlayAnimation(ObjectHandle sender, StringHandle animationName, ObjectHandle /*object*/) {
    if (m_LifeState == 4) {
        Reply(m_hObject, sender, MID_ANIMATION_DONE);
        return;
    }
    EndCutOrders();
    m_State = AISTATE_SCRIPT_ANIMATION;
    const bool playing = m_pAnimController && m_pAnimController->PlayNamedAnim(animationName);
    m_ScriptedAnimation = 1;
    m_hAnimOrderer = sender;
    if (playing) return;
    const char* text = g_pEngine->GetHStringText(animationName);
    g_pEngine->ConsolePrint("%s has no animation \"%s\" nor \"death1\": the animation order ends at once", GetName(),
                            text ? text : "");
    EndAnimation();
}

// The controller's own update takes the body back once the flag is off.
void aiPlayer::EndAnimation() {
    m_State = AISTATE_IDLE;
    m_ScriptedAnimation = 0;
    ApplyControls(nullptr, 1.0f);
    ReplyEnded(m_hObject, &m_hAnimOrderer, MID_ANIMATION_DONE);
}

// Death ends the orders running: the think step that would end them no
// longer runs, so each orderer is told now and the body is the controller's.
void aiPlayer::EndOrdersAtDeath() {
    if (m_hMoveOrderer) {
        m_GoalNode = -1;
        ReplyEnded(m_hObject, &m_hMoveOrderer, MID_MOVE_DONE);
    }
    if (m_Speaking) {
        m_Speaking = 0;
        ReplyEnded(m_hObject, &m_hSpeechOrderer, MID_SPEECH_DONE);
    }
    if (m_State == AISTATE_SCRIPT_ANIMATION) {
        m_State = AISTATE_IDLE;
        m_ScriptedAnimation = 0;
        ReplyEnded(m_hObject, &m_hAnimOrderer, MID_ANIMATION_DONE);
    }
    if (m_State == AISTATE_SCRIPT_FIRE) {
        m_State = AISTATE_IDLE;
        m_hFireTarget = nullptr;
        ReplyEnded(m_hObject, &m_hFireOrderer, MID_TALK_DONE);
    }
}

// A move, pose, animation or fire order takes the body from an ordered
// animation or fire order: left running, its orderer would never hear of its
// end (not even at death), and an animation would keep the body out of the
// controller's hands in its pose. An order that an answer gives at once is
// ended in its turn.
void aiPlayer::EndCutOrders() {
    std::vector<ObjectHandle> told;
    for (;;) {
        if (m_State == AISTATE_SCRIPT_ANIMATION) {
            if (!FirstTold(told, m_hAnimOrderer)) m_hAnimOrderer = nullptr;
            EndAnimation();
        } else if (m_State == AISTATE_SCRIPT_FIRE) {
            if (!FirstTold(told, m_hFireOrderer)) m_hFireOrderer = nullptr;
            m_State = AISTATE_IDLE;
            m_hFireTarget = nullptr;
            ReplyEnded(m_hObject, &m_hFireOrderer, MID_TALK_DONE);
        } else {
            return;
        }
    }
}

void aiPlayer::SetPose(ObjectHandle /*sender*/, StringHandle poseName, uint8_t damageZone) {
    EndCutOrders();
    m_State = AISTATE_IDLE;
    if (std::strcmp(g_pEngine->GetHStringText(poseName), "LYING") != 0) return;
    // The zone byte 255 is "no zone": the default death.
    if (m_pAnimController) m_pAnimController->PlayDeathAnim(damageZone == 255 ? -1 : damageZone);
    Incapacitate();
    m_BleedOutTimer.m_Active = 0;
    ChangeObjectFlags(m_hObject, 0, kLyingFlags, 0);
}

// A fire order at nothing (an object already gone, or the character itself)
// ends at once.
void aiPlayer::Talk(ObjectHandle sender, ObjectHandle target) {
    EndCutOrders();
    // So does one to a body that is down: it neither turns nor fires.
    const bool down = m_LifeState == 4;
    if (down || target == nullptr || target == m_hObject || g_pEngine->HandleToObject(target) == nullptr) {
        Reply(m_hObject, sender, MID_TALK_DONE);
        return;
    }
    m_State = AISTATE_SCRIPT_FIRE;
    m_hFireTarget = target;
    m_AimRotation = m_ViewRotation;
    m_hFireOrderer = sender;
}

// The order ends once the character faces its target, fired or not.
void aiPlayer::UpdateFireOrder() {
    m_AimRotation = m_ViewRotation;
    if (m_hFireTarget == nullptr || g_pEngine->HandleToObject(m_hFireTarget) == nullptr) {
        m_hFireTarget = nullptr;
        m_State = AISTATE_IDLE;
        ApplyControls(nullptr, 1.0f);
        ReplyEnded(m_hObject, &m_hFireOrderer, MID_TALK_DONE);
        return;
    }
    Vector3 at;
    g_pEngine->GetObjectPos(m_hFireTarget, &at);
    const Vector3 toward = FlatDirection(m_Position, at);
    if (FacesFireTarget(*this, m_hFireTarget)) {
        FireWhenReady();
        m_State = AISTATE_IDLE;
        m_hFireTarget = nullptr;
        ApplyControls(&toward, 0.5f);
        ReplyEnded(m_hObject, &m_hFireOrderer, MID_TALK_DONE);
        return;
    }
    ApplyControls(&toward, 0.5f);
}

void aiPlayer::ThinkScripted() {
    switch (m_State) {
        case AISTATE_ATTEND: AttendToucher(); return;
        case AISTATE_GOTO: WalkScriptRoute(); return;
        case AISTATE_IDLE:
            if (m_GoalNode != -1) m_State = AISTATE_GOTO;
            break;
        case AISTATE_SCRIPT_ANIMATION:
            if (m_pAnimController && m_pAnimController->IsAnimDone()) {
                EndAnimation();
                return;
            }
            break;
        case AISTATE_SCRIPT_FIRE: UpdateFireOrder(); return;
        default: break;
    }
    ApplyControls(nullptr, 1.0f);
}
