/*
 * Runs runPasswordStep against a table of stored open and modify passwords and one scripted user.
 * Each case checks whether opening goes on, whether editing is allowed, and the exact sequence of
 * prompts and messages. ScriptedAsker gives the same entry to every prompt and the same answer to
 * the question, logging each call, so the log shows both what was asked and in what order. A last
 * test pins the user-facing texts to their GB18030 bytes.
 */
#include "PasswordStep.h"

#include "Gb.h"

#include <gtest/gtest.h>

namespace {

// Answers from a script and writes down every question and message, in order:
// "P" for the prompt, "Q" for the modify-password question, "T:<message>" for a message.
class ScriptedAsker : public PasswordAsker
{
public:
    ScriptedAsker(std::string entry, bool yes) : entry_(std::move(entry)), yes_(yes) {}

    std::string askPassword() override
    {
        log += "P;";
        return entry_;
    }
    bool askWhetherToEnterModifyPassword() override
    {
        log += "Q;";
        return yes_;
    }
    void tell(const std::string& message) override { log += "T:" + message + ";"; }

    std::string log;

private:
    std::string entry_;
    bool yes_;
};

struct StepCase
{
    friend void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string open, modify, entry;
    bool yes;
    // goOn is whether opening proceeds; modifyRights is whether the document may be edited rather
    // than opened read-only.
    bool goOn, modifyRights;
    std::string log;
};

// The messages in their log form, so an expected log is built by concatenation, e.g. "P;" +
// kFailed.
const std::string kFailed = "T:" + std::string(kWrongPasswordOpenFailedMessage) + ";";
const std::string kReadOnly = "T:" + std::string(kWrongPasswordReadOnlyMessage) + ";";

class PasswordStepTest : public testing::TestWithParam<StepCase>
{
};

TEST_P(PasswordStepTest, DecidesAndAsksOnlyWhatIsNeeded)
{
    const StepCase& c = GetParam();
    ScriptedAsker asker(c.entry, c.yes);
    const PasswordStepResult result = runPasswordStep(c.open, c.modify, asker);
    EXPECT_EQ(result.goOn, c.goOn);
    EXPECT_EQ(result.modifyRights, c.modifyRights);
    EXPECT_EQ(asker.log, c.log);
}

// Worked cases: an entry is trimmed of blanks but compared case-sensitively. With both passwords,
// the modify one gives full rights, the open one gives read-only, and anything else stops. With
// only a modify password the question comes first, "no" skips the prompt, and a wrong entry still
// opens read-only with a message.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordStepTest,
    testing::Values(
        StepCase{"no_passwords", "", "", "x", true, true, true, ""},
        StepCase{"open_only_right", "abc", "", "abc", true, true, true, "P;"},
        StepCase{"open_only_blanks_trimmed", "abc", "", " \tabc\r\n", true, true, true, "P;"},
        StepCase{"open_only_case_differs", "abc", "", "ABC", true, false, false, "P;" + kFailed},
        StepCase{"open_only_prompt_left_empty", "abc", "", "", true, false, false, "P;" + kFailed},
        StepCase{"both_modify_entered", "op", "md", "md", true, true, true, "P;"},
        StepCase{"both_open_entered_read_only", "op", "md", "op", true, true, false, "P;"},
        StepCase{"both_other_entry_fails", "op", "md", "xx", true, false, false, "P;" + kFailed},
        StepCase{"both_equal_gives_modify", "same", "same", "same", true, true, true, "P;"},
        StepCase{"modify_only_no", "", "md", "md", false, true, false, "Q;"},
        StepCase{"modify_only_yes_right", "", "md", " md ", true, true, true, "Q;P;"},
        StepCase{"modify_only_yes_wrong", "", "md", "mD", true, true, false, "Q;P;" + kReadOnly},
        // A stored password is compared as a byte string, Chinese text included.
        StepCase{"gb18030_password", gb("口令"), "", gb("口令"), true, true, true, "P;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PasswordStepTexts, AreTheUsersMessages)
{
    EXPECT_EQ(kWrongPasswordOpenFailedMessage, gb("您输入的密码不正确，打开文档失败！"));
    EXPECT_EQ(kWrongPasswordReadOnlyMessage, gb("您输入的密码不正确，以只读方式打开！"));
    EXPECT_EQ(kModifyPasswordQuestion, gb("该文档设置了修改权限密码，您是否要输入密码？\r\n"
                                          "点［否］则以只读方式打开。"));
}

} // namespace
