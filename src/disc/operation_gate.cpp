/*
 * Grants a single slot to one holder at a time, known by a generation number. TryAcquire puts that
 * number in a Hold, and releasing the Hold reaches Free, which clears the shared state and then
 * runs the callback parked by WhenFree. An abort is only a flag here: the running operation has to
 * poll it and let its Hold go.
 */
#include "disc/operation_gate.h"

#include <utility>

namespace ops {
namespace {

struct GateState {
    unsigned long long holder = 0;      // generation of the live hold; 0 = free
    unsigned long long nextGeneration = 1;
    std::string title;
    bool abortRequested = false;
    std::function<void()> whenFree;
};

GateState& State() {
    static GateState state;
    return state;
}

void Free(unsigned long long generation) {
    GateState& s = State();
    // Reset leaves nextGeneration alone, so if Hold 1 outlives a Reset and Hold 2 is then granted,
    // the late release of 1 mismatches and leaves 2 in place.
    if (generation == 0 || s.holder != generation) return;
    s.holder = 0;
    s.title.clear();
    s.abortRequested = false;
    if (s.whenFree) {
        // Emptied before the call, with the gate already free, so the callback may acquire again
        // or park a successor that is not wiped afterwards.
        auto then = std::exchange(s.whenFree, nullptr);
        then();
    }
}

}  // namespace

Hold::Hold(Hold&& other) noexcept : mGeneration(std::exchange(other.mGeneration, 0)) {}

Hold& Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        Release();
        mGeneration = std::exchange(other.mGeneration, 0);
    }
    return *this;
}

Hold::~Hold() { Release(); }

void Hold::Release() { Free(std::exchange(mGeneration, 0)); }

void Hold::Retitle(const std::string& title) {
    if (mGeneration != 0 && State().holder == mGeneration) State().title = title;
}

std::optional<Hold> TryAcquire(const std::string& title) {
    GateState& s = State();
    if (s.holder != 0) return std::nullopt;
    s.holder = s.nextGeneration++;
    s.title = title;
    s.abortRequested = false;
    return Hold(s.holder);
}

bool Busy() { return State().holder != 0; }

std::string Title() { return State().title; }

bool AbortRequested() { return State().abortRequested; }

void RequestAbort() {
    if (Busy()) State().abortRequested = true;
}

std::string AbortQuestion() { return "Abort Operation In Progress : " + State().title; }

void WhenFree(std::function<void()> then) {
    if (!Busy()) {
        State().whenFree = nullptr;
        if (then) then();
        return;
    }
    State().whenFree = std::move(then);
}

void Reset() {
    GateState& s = State();
    s.holder = 0;
    s.title.clear();
    s.abortRequested = false;
    s.whenFree = nullptr;
}

}  // namespace ops
