// One way for a command to say no: success, or a refusal that carries the
// message the user is shown. The long-standing Boolean functions keep their
// Boolean results and wrap an Outcome; everything new returns one.
#pragma once

#include <string>
#include <utility>

class [[nodiscard]] Outcome {
public:
    static Outcome Ok() { return Outcome(true, {}); }
    static Outcome Refused(std::string message) { return Outcome(false, std::move(message)); }

    bool ok() const { return mOk; }
    explicit operator bool() const { return mOk; }
    // The text shown for a refusal; empty for success (and for a silent refusal,
    // such as a cancelled dialog).
    const std::string& message() const { return mMessage; }

private:
    Outcome(bool ok, std::string message) : mOk(ok), mMessage(std::move(message)) {}
    bool mOk;
    std::string mMessage;
};
