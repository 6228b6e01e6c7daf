// The application-wide operation gate, the job runner and the entry-bytes reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/disc_text.h"
#include "disc/entry_bytes.h"
#include "disc/job_runner.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "support/fake_host.h"

namespace {

// Takes, renames, aborts and frees the one operation gate through the holds that TryAcquire
// returns, then runs a JobRunner and the entry reader against a fake host. The gate is state of
// the whole program, so one hold has to be released, by its scope's end or by Release, before
// another can be taken. The last test leaves the gate alone and reads sectors of a new disc.
class Gate : public ::testing::Test {
protected:
    FakeHost host;
};

TEST_F(Gate, OneHolderAtATimeAndFreedByScope) {
    EXPECT_FALSE(ops::Busy());
    {
        auto hold = ops::TryAcquire("Save Image");
        ASSERT_TRUE(hold);
        EXPECT_TRUE(ops::Busy());
        EXPECT_EQ(ops::Title(), "Save Image");
        // A refused attempt leaves the holder's title in place, as the abort question below shows.
        EXPECT_FALSE(ops::TryAcquire("*EXALL Progress"));
        EXPECT_EQ(ops::AbortQuestion(), "Abort Operation In Progress : Save Image");
    }
    EXPECT_FALSE(ops::Busy());
    EXPECT_EQ(ops::Title(), "");
    EXPECT_TRUE(ops::TryAcquire("again"));
}

TEST_F(Gate, MovedHoldReleasesOnce) {
    auto first = ops::TryAcquire("A");
    ASSERT_TRUE(first);
    ops::Hold moved = std::move(*first);
    first.reset();  // the moved-from hold must not free the gate
    EXPECT_TRUE(ops::Busy());
    moved.Release();
    EXPECT_FALSE(ops::Busy());
    auto other = ops::TryAcquire("B");
    moved.Release();  // releasing again must not free B's hold
    EXPECT_TRUE(ops::Busy());
}

TEST_F(Gate, ARetitledOperationIsAskedAboutUnderItsNewTitle) {
    auto hold = ops::TryAcquire("View File");
    ASSERT_TRUE(hold);
    hold->Retitle("*CAT");
    EXPECT_EQ(ops::AbortQuestion(), "Abort Operation In Progress : *CAT");
    hold->Release();
    auto other = ops::TryAcquire("Save Image");
    hold->Retitle("stale");  // a released hold no longer names the gate
    EXPECT_EQ(ops::Title(), "Save Image");
}

TEST_F(Gate, AbortRequestAndDeferredCloseRunWhenReleased) {
    int closes = 0;
    ops::WhenFree([&] { ++closes; });
    EXPECT_EQ(closes, 1) << "a free gate runs the deferred action at once";

    auto hold = ops::TryAcquire("Transfer");
    ops::RequestAbort();
    EXPECT_TRUE(ops::AbortRequested());
    // With the gate held the action waits: closes stays 1 here and becomes 2 only once the reset
    // frees the gate.
    ops::WhenFree([&] { ++closes; });
    EXPECT_EQ(closes, 1);
    hold.reset();
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(ops::AbortRequested()) << "the request ends with the operation";
    ops::RequestAbort();
    EXPECT_FALSE(ops::AbortRequested()) << "no operation, nothing to abort";
}

TEST_F(Gate, ResetAllFreesTheGate) {
    auto hold = ops::TryAcquire("X");
    Module1::ResetAll();
    // The hold is still alive here, so it is ResetAll that freed the gate and not the end of the
    // hold.
    EXPECT_FALSE(ops::Busy());
}

TEST_F(Gate, JobRunnerStopsOnAbortButtonOrAbortRequest) {
    auto hold = ops::TryAcquire("Save Image");
    {
        JobRunner job(host.progress, "Save Image");
        EXPECT_TRUE(host.progress.open);
        EXPECT_EQ(host.progress.title, "Save Image");
        EXPECT_TRUE(job.Step(10));
        Module1::gCFPick = false;  // the window's Abort button
        // The refused step still passes its value on: 20 is among the values checked below.
        EXPECT_FALSE(job.Step(20));
    }
    EXPECT_FALSE(host.progress.open);
    EXPECT_EQ(host.progress.closes, 1);
    EXPECT_EQ(host.progress.values, (std::vector<double>{10, 20}));
    EXPECT_GE(host.eventsProcessed, 2);

    // The first job left the button's flag pressed; a new job must not inherit that, so KeepGoing
    // starts out true.
    JobRunner job(host.progress, "Save Image");
    EXPECT_TRUE(job.KeepGoing());
    ops::RequestAbort();
    EXPECT_FALSE(job.Step(50));
    job.Finish();
    // A second Finish closes nothing: one close by the first job's scope and one here make 2.
    job.Finish();
    EXPECT_EQ(host.progress.closes, 2);
}

TEST_F(Gate, EntryBytesAreClippedToTheDisc) {
    ASSERT_TRUE(Module3::NewDisc("", 80, 2, 16, MyDiscImg::kADL));  // 2560 sectors
    // Byte k of the last sector gets the value k; i from 256 to 299 only writes 0 to 43 again in
    // the same places.
    for (int i = 0; i < 300; ++i)
        Module1::DiscImg->SetData(2559 * 256 + (i % 256), static_cast<std::uint8_t>(i));
    const auto whole = disc::ReadEntryBytes(2559, 100);
    ASSERT_EQ(whole.size(), 100u);
    EXPECT_EQ(whole[5], 5);
    EXPECT_EQ(disc::ReadEntryBytes(2559, 1000).size(), 256u) << "bytes past the disc's end are left out";
    EXPECT_TRUE(disc::ReadEntryBytes(2560, 10).empty());
    EXPECT_TRUE(disc::ReadEntryBytes(0xFFFFFF, 0xFFFFFFFF).empty());
    EXPECT_TRUE(disc::ReadEntryBytes(7, 0).empty());
    // 2560 sectors of 256 bytes are 655360.
    EXPECT_EQ(disc::ReadEntryBytes(0, 0xFFFFFFFFLL).size(), 655360u);
}

}  // namespace
