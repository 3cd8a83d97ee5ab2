#include "BallotTrail.h"

#include "Gb.h"
#include "NoQuestions.h"
#include "PasswordStep.h"
#include "SheetCodes.h"
#include "SurveyMerge.h"
#include "SurveySession.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TrailEvent event(TrailEvent::Action action, const char* who, std::int64_t rows = 0,
                 std::int64_t differing = 0, const char* detail = "")
{
    return {action, "2026-12-13 10:00", gb(who), gb(detail), rows, differing};
}

} // namespace

// Names and file names may hold the marks the value is cut by: they come back as they were.
TEST(BallotTrail, EventsReadBackAsWritten)
{
    const std::vector<TrailEvent> events = {
        event(TrailEvent::Action::Keyed, "张三"),
        event(TrailEvent::Action::Read, "李四", 0, 0, "扫描,1;2%.pdf 第 3 页 K7Q2"),
        event(TrailEvent::Action::Checked, "王五", 12, 2),
        event(TrailEvent::Action::Merged, "a,b;c", 0, 0, "/tmp/录入 2.svy"),
    };
    const std::string value = encodeTrail(events);
    EXPECT_EQ(value.find('\n'), std::string::npos);
    EXPECT_EQ(decodeTrail(value), events);
    EXPECT_TRUE(decodeTrail("").empty());
    // A damaged event is left out, the others read.
    EXPECT_EQ(decodeTrail("x,keyed;" + value).size(), events.size());
    EXPECT_EQ(gb18030ToUtf8(trailEventText(events[2])), "2026-12-13 10:00  王五  核对：2 行不一致");
}

// The trail follows its ballot: a ballot deleted before it moves it up, save and open keep it,
// and a merge brings the trails of the other file's ballots.
TEST(BallotTrail, FollowsItsBallotThroughTheSessionSaveAndMerge)
{
    TempDir dir;
    SurveySession session(dir / "journals");
    session.newSurvey({"A", "B"}, {"x", "y"});
    for (const char* clerk : {"张三", "李四", "张三"})
        session.addBallot({1, 2}, withTrailEvent(session.ledger(), session.ballotCount() + 1,
                                                 event(TrailEvent::Action::Keyed, clerk)));
    session.replaceBallot(
        3, {2, 2},
        withTrailEvent(session.ledger(), 3, event(TrailEvent::Action::Corrected, "王五")));
    session.deleteBallot(1);
    session.setBallotFacts(
        1, withTrailEvent(session.ledger(), 1, event(TrailEvent::Action::Checked, "王五", 2, 1)));
    session.save(dir / "s.svy");

    NoQuestions asker;
    SurveySession reopened;
    ASSERT_EQ(reopened.open(dir / "s.svy", asker), OpeningOutcome::Opened);
    const std::vector<TrailEvent> second = trailOf(reopened.ledger(), 2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].who, gb("张三"));
    EXPECT_EQ(second[1].action, TrailEvent::Action::Corrected);
    ASSERT_EQ(trailOf(reopened.ledger(), 1).size(), 2u);

    SurveyDocument other = reopened.document();
    other.ballots = {"1-1-1"};
    other.ledger = {};
    other.ledger.set(1, withTrailEvent(other.ledger, 1, event(TrailEvent::Action::Keyed, "赵六")));
    ASSERT_FALSE(reopened.merge({&other}));
    EXPECT_EQ(trailOf(reopened.ledger(), 3).front().who, gb("赵六"));

    // 李四 keyed a ballot whose check found one row of two differing; 张三's ballot was
    // corrected by 王五 and not checked since; 赵六's came by merge.
    const std::vector<ClerkRate> rates = clerkRates(reopened.ledger(), reopened.ballotCount());
    ASSERT_EQ(rates.size(), 3u);
    const ClerkRate& li = rates[0].clerk == gb("李四") ? rates[0] : rates[1];
    EXPECT_EQ(li.keyed, 1);
    EXPECT_EQ(li.checkedBallots, 1);
    EXPECT_EQ(li.rowsChecked, 2);
    EXPECT_DOUBLE_EQ(li.perThousandRows(), 500.0);
}

// Ballots read from scans: each names its sheet; one the clerk answered in the review says so.
TEST(BallotTrail, ScannedBallotsNameTheirSheetAndTheReview)
{
    BallotLedger ledger;
    std::vector<BallotFacts> facts = {
        {{kSheetFact, formatSheetFact({"K7Q2", 3, "ab12", "/scans/第二叠.pdf"})}},
        {},
    };
    addReadEvents(facts, 3, ledger, 5, gb("张三"), "2026-12-13 10:00", {false, true});
    ASSERT_EQ(facts.size(), 3u);
    const auto trail = [&](std::size_t k) { return decodeTrail(facts[k].at("trail")); };
    EXPECT_EQ(trail(0), (std::vector{event(TrailEvent::Action::Read, "张三", 0, 0,
                                           "编号 K7Q2，第二叠.pdf 第 3 页")}));
    EXPECT_EQ(trail(1), (std::vector{event(TrailEvent::Action::Read, "张三"),
                                     event(TrailEvent::Action::Reviewed, "张三")}));
    EXPECT_EQ(trail(2), (std::vector{event(TrailEvent::Action::Read, "张三")}));
    EXPECT_EQ(facts[0].at(kSheetFact), formatSheetFact({"K7Q2", 3, "ab12", "/scans/第二叠.pdf"}));
}
