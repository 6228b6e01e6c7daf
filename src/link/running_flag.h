#pragma once

namespace serial {

// Sets a flag for as long as a scope lasts and clears it however the scope is
// left, so a session that throws or returns early is never left marked busy.
class RunningFlag {
public:
    explicit RunningFlag(bool& flag) : mFlag(flag) { mFlag = true; }
    ~RunningFlag() { mFlag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& mFlag;
};

}  // namespace serial
