/*
 * Decides whether a survey file may be used. It reads the stored passwords from the header, runs
 * the password step through the asker, and then verifies the whole file; openSurveyFile then loads
 * it into the document. The result starts as NotSurvey, so every early return without Refused
 * means not a survey.
 */
#include "SurveyOpening.h"

#include "PasswordStep.h"
#include "SurveyDocument.h"

OpeningCheck checkSurveyOpening(const std::string& path, PasswordAsker& asker)
{
    OpeningCheck check;
    const std::optional<Passwords> stored = readFilePasswords(path);
    if (!stored)
        return check;
    check.passwords = *stored;
    const PasswordStepResult step = runPasswordStep(stored->open, stored->modify, asker);
    // Only the password step's refusal gives Refused; the header check failing returns NotSurvey
    // above.
    if (!step.goOn) {
        check.outcome = OpeningOutcome::Refused;
        return check;
    }
    // A file that fails verification after the passwords were accepted stays NotSurvey, and it
    // gets no modify rights.
    if (verifySurveyFile(path, *stored)) {
        check.outcome = OpeningOutcome::Opened;
        check.modifyRights = step.modifyRights;
    }
    return check;
}

OpeningOutcome openSurveyFile(const std::string& path, PasswordAsker& asker, SurveyDocument& doc)
{
    const OpeningCheck check = checkSurveyOpening(path, asker);
    if (check.outcome != OpeningOutcome::Opened)
        return check.outcome;
    // The reader leaves the document alone when it fails, so the rights are taken over after it.
    loadSurveyFile(path, check.passwords, doc);
    doc.canModify = check.modifyRights;
    return OpeningOutcome::Opened;
}
