#pragma once

#include "BallotChecking.h"

#include <QObject>

#include <optional>
#include <string>

class BallotWindow;
class Prompter;
class QWidget;
class RecheckDialog;
class SurveySession;

// "抽样复核": plans the recheck of the survey shown from the decision marked in its report
// settings, has the ballots drawn keyed again blind in the ballot window, and keeps what that
// found with the survey, so that the report may claim it (or says to widen it).
class Rechecker : public QObject
{
    Q_OBJECT

public:
    Rechecker(Prompter& prompter, QWidget* window);

    // Answers what keying the drawn ballots again did, for the caller to list the ballots that
    // differed; nothing when no ballot was keyed again.
    std::optional<BallotChecking::Summary> run(SurveySession& session, BallotWindow& ballots,
                                               const std::string& clerk);

private:
    Prompter& prompter_;
    RecheckDialog* dialog_;
};
