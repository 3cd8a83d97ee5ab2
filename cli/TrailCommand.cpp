/*
 * Runs the trail command on the survey named by the first positional argument and writes one of
 * three reports: the clerks' rate table, the trail of one ballot, or the trail of every ballot
 * followed by the deleted ballots' events. `--clerks` is checked first, then `--ballot`, so
 * `--clerks` wins when both are given. Ledger text arrives in GB18030 and goes through `utf8`
 * before it is written. Each path shown returns `kExitOk`.
 */
#include "TrailCommand.h"

#include "BallotTrail.h"
#include "Charset.h"
#include "CliArgs.h"
#include "CliSupport.h"
#include "TextTable.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

// Converts to UTF-8, then passes the result through `printable`, so that names read from the file
// cannot move the terminal cursor or reverse the text after them.
std::string utf8(const std::string& gb)
{
    return printable(gb18030ToUtf8(gb));
}

void writeClerks(const SurveySession& session, std::ostream& out)
{
    const std::vector<ClerkRate> rates = clerkRates(session.ledger(), session.ballotCount());
    if (rates.empty()) {
        out << "没有录入员的记录\n";
        return;
    }
    std::vector<std::vector<std::string>> rows = {
        {"录入员", "录入", "核对过的选票", "核对的行", "不一致的行", "每千行差错"}};
    for (const ClerkRate& rate : rates) {
        char perThousand[32];
        // Formats the rate with one decimal. A clerk with no rows checked shows "—" instead,
        // because no rows stand behind such a rate.
        std::snprintf(perThousand, sizeof perThousand, "%.1f", rate.perThousandRows());
        rows.push_back({utf8(rate.clerk), std::to_string(rate.keyed),
                        std::to_string(rate.checkedBallots), std::to_string(rate.rowsChecked),
                        std::to_string(rate.rowsDiffering),
                        rate.rowsChecked == 0 ? std::string("—") : std::string(perThousand)});
    }
    // The header is row 0 of the same table, so it is measured and aligned with the data.
    // `writeAligned` asks for each cell twice, and the lambda returns it from `rows` both times.
    // Cells are cut to the terminal's width.
    writeAligned(
        out, 6, static_cast<int>(rows.size()),
        [&](int c, int r) {
            return rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        },
        terminalColumns());
}

void writeBallot(const SurveySession& session, std::size_t position, std::ostream& out)
{
    out << "第 " << position << " 张：\n";
    const std::vector<TrailEvent> events = trailOf(session.ledger(), position);
    if (events.empty())
        out << "  （没有记录）\n";
    for (const TrailEvent& event : events)
        out << "  " << utf8(trailEventText(event)) << '\n';
}

} // namespace

int trailCommand(const ParsedArgs& args, std::ostream& out, std::ostream& err)
{
    OpenedSurvey survey;
    openSurvey(args.positionals[0], args, err, survey, false);
    const SurveySession& session = survey.session;
    if (args.has("--clerks")) {
        writeClerks(session, out);
        return kExitOk;
    }
    if (const auto ballot = args.value("--ballot")) {
        // The upper bound is capped at `INT_MAX` so that the cast to `int` cannot overflow when
        // the ballot count is huge.
        const int position = numberArgument(
            *ballot, "--ballot", 1,
            static_cast<int>(std::min<std::size_t>(session.ballotCount(), 2147483647)));
        writeBallot(session, static_cast<std::size_t>(position), out);
        return kExitOk;
    }
    for (std::size_t position = 1; position <= session.ballotCount(); ++position)
        writeBallot(session, position, out);
    // The deleted ballots' events are kept as one encoded value under `kDeletedKey`. Their section
    // is written only when there are events.
    const std::vector<TrailEvent> deleted =
        decodeTrail(session.keptValue(std::string(kDeletedKey)).value_or(""));
    if (!deleted.empty()) {
        out << "删除的选票：\n";
        for (const TrailEvent& event : deleted)
            out << "  " << utf8(trailEventText(event)) << '\n';
    }
    return kExitOk;
}
