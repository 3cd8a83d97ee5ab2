/*
 * Tests openSurveyFile on files enciphered line by line with encipherLine, opened with an asker
 * that gives one fixed entry to every prompt. Each case checks the outcome and the messages told;
 * on Opened the prefilled document is replaced by the file's contents, on any other outcome every
 * checked field stays as it was. A file that cannot be read raises FileError.
 */
#include "SurveyOpening.h"

#include "Des.h"
#include "Errors.h"
#include "Gb.h"
#include "PasswordStep.h"
#include "SurveyDocument.h"
#include "TempDir.h"

#include <gtest/gtest.h>

namespace {

// Answers every prompt with one entry and the modify-password question with Yes; keeps the
// messages it was told.
class EntryAsker : public PasswordAsker
{
public:
    explicit EntryAsker(std::string entry) : entry_(std::move(entry)) {}
    std::string askPassword() override { return entry_; }
    bool askWhetherToEnterModifyPassword() override { return true; }
    void tell(const std::string& message) override { told += message; }

    // Every message told is appended here, so a case compares the whole text at once.
    std::string told;

private:
    std::string entry_;
};

// A survey of two candidates and two options with one ballot, enciphered by hand. With
// brokenBody the ballot line is numbered 2, which the file check refuses.
std::string surveyBytes(const std::string& open, const std::string& modify, bool brokenBody)
{
    // Each line starts with '#' and its index; the header and the two password lines come first,
    // then the names and one ballot. The fourth line's 70 is what the opened document's colWidth
    // is checked against.
    const std::vector<std::string> plain = {"#0KxDireVoruvudFile",
                                            "#1" + open,
                                            "#2" + modify,
                                            "#370",
                                            "#440",
                                            gb("#5-张三-李四"),
                                            gb("#6-优秀-称职"),
                                            "#7",
                                            "#8",
                                            "#9",
                                            brokenBody ? "2-1-2" : "1-1-2"};
    // The modify password, when one is set, keys the file; otherwise the open password does.
    const std::string key = modify.empty() ? open : modify;
    std::string bytes;
    for (std::size_t i = 0; i < plain.size(); ++i)
        bytes += encipherLine(plain[i], i == 1 || i == 2 ? "" : key) + "\r\n";
    return bytes;
}

// One opening case: the file's bytes, the single entry the asker gives, and the outcome, write
// access and messages expected.
struct OpeningCase
{
    friend void PrintTo(const OpeningCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    std::string bytes;
    std::string entry;
    OpeningOutcome outcome;
    bool canModify;
    std::string told;
};

class SurveyOpeningTest : public testing::TestWithParam<OpeningCase>
{
};

TEST_P(SurveyOpeningTest, ChecksThenReadsOrLeavesTheDocumentAlone)
{
    const OpeningCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "a.svy";
    writeBytes(path, c.bytes);
    SurveyDocument doc;
    doc.candidates = {"old"};
    doc.ballots = {"1-1"};
    doc.modified = true;
    // canModify starts opposite to the expected value, so an opened file must set it and a refused
    // one must leave it.
    doc.canModify = !c.canModify;
    EntryAsker asker(c.entry);

    EXPECT_EQ(openSurveyFile(path, asker, doc), c.outcome);
    EXPECT_EQ(asker.told, c.told);
    if (c.outcome == OpeningOutcome::Opened) {
        EXPECT_EQ(doc.candidates, (std::vector<std::string>{gb("张三"), gb("李四")}));
        EXPECT_EQ(doc.ballots, std::vector<std::string>{"1-1-2"});
        EXPECT_EQ(doc.colWidth, 70);
        EXPECT_EQ(doc.fileName, path);
        EXPECT_FALSE(doc.modified);
        EXPECT_EQ(doc.canModify, c.canModify);
    } else {
        EXPECT_EQ(doc.candidates, std::vector<std::string>{"old"});
        EXPECT_EQ(doc.ballots, std::vector<std::string>{"1-1"});
        EXPECT_TRUE(doc.modified);
        EXPECT_EQ(doc.canModify, !c.canModify);
    }
}

// The modify password gives write access and the open password read-only; a wrong entry when only
// a modify password is set still opens, read-only, and says so, while a wrong open password
// refuses. A body that fails the file check is NotSurvey, not Refused.
INSTANTIATE_TEST_SUITE_P(
    , SurveyOpeningTest,
    testing::Values(
        OpeningCase{"NoPasswords", surveyBytes("", "", false), "", OpeningOutcome::Opened, true,
                    ""},
        OpeningCase{"ModifyPassword", surveyBytes("op", "md", false), "md", OpeningOutcome::Opened,
                    true, ""},
        OpeningCase{"OpenPasswordGivesReadOnly", surveyBytes("op", "md", false), "op",
                    OpeningOutcome::Opened, false, ""},
        OpeningCase{"WrongModifyPasswordGivesReadOnly", surveyBytes("", "md", false), "x",
                    OpeningOutcome::Opened, false, std::string(kWrongPasswordReadOnlyMessage)},
        OpeningCase{"WrongOpenPassword", surveyBytes("op", "", false), "x", OpeningOutcome::Refused,
                    false, std::string(kWrongPasswordOpenFailedMessage)},
        OpeningCase{"NotASurvey", "just text\r\n", "", OpeningOutcome::NotSurvey, false, ""},
        OpeningCase{"BodyFailsTheFileCheck", surveyBytes("op", "", true), "op",
                    OpeningOutcome::NotSurvey, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurveyOpening, FileThatCannotBeReadRaisesTheFileError)
{
    TempDir dir;
    EntryAsker asker("");
    SurveyDocument doc;
    EXPECT_THROW(openSurveyFile(dir / "missing.svy", asker, doc), FileError);
}

} // namespace
