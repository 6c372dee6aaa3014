// The client stand-in's input tracking and device names: events a test
// queues are handed out as the engine's fixed records.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/standin/standin_internal.h"

namespace standin {

// Holds a queue of fixed-size input records that a test fills and a reader drains. The queue calls
// encode an event, or copy raw bytes, into one record each; reads hand the records out oldest
// first, but only while tracking is active. Setters, queries and engine calls share one state,
// where the engine calls also log themselves as text, failed ones included. Queueing works before
// tracking starts.
struct ClientEngine::TrackingState {
    bool active = false;
    bool fails = false;
    uint32_t room = 0;  // events per read, as tracking was started
    std::deque<std::vector<uint8_t>> queue;
    std::map<uint32_t, std::string> deviceNames{{EngineClient::kTrackKeyboard, "Keyboard"},
                                                {EngineClient::kTrackMouse, "Mouse"}};
    bool deviceNameFails = false;
    std::vector<std::string> calls;
};

// The state is made on first use, so even a const query on an untouched client creates it and sees
// the defaults.
ClientEngine::TrackingState& ClientEngine::Tracking() const {
    if (!m_tracking) m_tracking = std::make_shared<TrackingState>();
    return *m_tracking;
}

namespace {
void PutInt32(std::vector<uint8_t>& record, uint32_t offset, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    // Low byte first whatever the host's byte order: 258 is stored as 2, 1, 0, 0. The unsigned
    // copy keeps the shifts well defined for negative values.
    for (uint32_t i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Copies at most `size` bytes: a name that fills the field gets no terminator.
void PutText(std::vector<uint8_t>& record, uint32_t offset, uint32_t size, const std::string& text) {
    const size_t length = std::min<size_t>(text.size(), size);
    std::memcpy(record.data() + offset, text.data(), length);
}
}  // namespace

std::vector<uint8_t> ClientEngine::BuildTrackedRecord(const TrackedEvent& event) {
    // The zero fill matters: PutText adds neither terminator nor padding, so a short name ends
    // properly only because of these zeros.
    std::vector<uint8_t> record(kTrackedInputSize, 0);
    PutInt32(record, kTrackDeviceType, static_cast<int32_t>(event.deviceType));
    PutText(record, kTrackDeviceName, kTrackDeviceNameSize, event.deviceName);
    PutInt32(record, kTrackObjectType, static_cast<int32_t>(event.objectType));
    PutText(record, kTrackObjectName, kTrackObjectNameSize, event.objectName);
    record[kTrackObjectNumber] = event.objectNumber;
    PutInt32(record, kTrackValue, event.value);
    return record;
}

void ClientEngine::QueueTrackedInput(const TrackedEvent& event) {
    TrackedEvent named = event;
    if (named.deviceName.empty()) {
        // An empty name is filled in at queue time, so a later SetDeviceName does not alter
        // records already queued. A type without a name keeps an empty field.
        const auto found = Tracking().deviceNames.find(event.deviceType);
        if (found != Tracking().deviceNames.end()) named.deviceName = found->second;
    }
    Tracking().queue.push_back(BuildTrackedRecord(named));
}

void ClientEngine::QueueTrackedRecord(const std::vector<uint8_t>& record) {
    // Short input is padded with zeros and long input cut, since ReadTrackedInput copies
    // kTrackedInputSize bytes from each queued record.
    std::vector<uint8_t> copy(kTrackedInputSize, 0);
    std::memcpy(copy.data(), record.data(), std::min<size_t>(record.size(), kTrackedInputSize));
    Tracking().queue.push_back(std::move(copy));
}

void ClientEngine::SetInputTrackingFails(bool fails) { Tracking().fails = fails; }

void ClientEngine::SetDeviceName(uint32_t deviceType, const std::string& name) {
    Tracking().deviceNames[deviceType] = name;
}

void ClientEngine::SetDeviceNameFails(bool fails) { Tracking().deviceNameFails = fails; }

bool ClientEngine::InputTracking() const { return Tracking().active; }

size_t ClientEngine::QueuedTrackedInput() const { return Tracking().queue.size(); }

std::vector<std::string> ClientEngine::TrackingCalls() const { return Tracking().calls; }

void ClientEngine::ClearTrackingCalls() { Tracking().calls.clear(); }

EngineResult ClientEngine::StartInputTracking(uint32_t devices, uint32_t maxEvents) {
    TrackingState& state = Tracking();
    state.calls.push_back("StartInputTracking " + std::to_string(devices) + " " + std::to_string(maxEvents));
    // A refused start leaves `active` and `room` untouched, so tracking already running goes on
    // with its old limit.
    if (state.fails || devices == 0 || maxEvents == 0) return RESULT_ERROR;
    state.active = true;
    state.room = maxEvents;
    return RESULT_OK;
}

EngineResult ClientEngine::ReadTrackedInput(uint8_t* records, uint32_t* count) {
    TrackingState& state = Tracking();
    const uint32_t asked = count ? *count : 0;
    uint32_t given = 0;
    EngineResult result = RESULT_ERROR;
    if (state.active && records && count) {
        // The caller's count is the buffer's capacity in records, capped by the limit given at the
        // start. With 10 asked, room for 4 and 6 queued, 4 are handed out and 2 wait for the next
        // read.
        const uint32_t limit = std::min(asked, state.room);
        while (given < limit && !state.queue.empty()) {
            std::memcpy(records + static_cast<size_t>(given) * kTrackedInputSize, state.queue.front().data(),
                        kTrackedInputSize);
            state.queue.pop_front();
            ++given;
        }
        result = RESULT_OK;
    }
    // Written on failure too, so a read while tracking is inactive reports 0 records.
    if (count) *count = given;
    state.calls.push_back("ReadTrackedInput " + std::to_string(asked) + " -> " + std::to_string(given));
    return result;
}

EngineResult ClientEngine::EndInputTracking() {
    TrackingState& state = Tracking();
    state.calls.push_back("EndInputTracking");
    // The queue is kept: events left unread come out after the next successful start.
    state.active = false;
    return RESULT_OK;
}

EngineResult ClientEngine::GetDeviceName(uint32_t deviceType, char* name, uint32_t size) {
    TrackingState& state = Tracking();
    state.calls.push_back("GetDeviceName " + std::to_string(deviceType) + " " + std::to_string(size));
    if (!name || size == 0) return RESULT_BAD_PARAMS;
    // Cleared before the lookup, so a caller that gets RESULT_NOT_FOUND still holds a terminated,
    // empty string.
    name[0] = '\0';
    const auto found = state.deviceNames.find(deviceType);
    if (state.deviceNameFails || found == state.deviceNames.end()) return RESULT_NOT_FOUND;
    // One byte is reserved for the terminator: "Keyboard" with size 5 becomes "Keyb", and the cut
    // name still returns RESULT_OK.
    const size_t length = std::min<size_t>(found->second.size(), size - 1);
    std::memcpy(name, found->second.data(), length);
    name[length] = '\0';
    return RESULT_OK;
}

}  // namespace standin
