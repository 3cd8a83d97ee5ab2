#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

// Tells running copies of the program (windows and tallyvox-cli) that a survey is open in one
// of them: a small file beside the survey, ".NAME.lock", holding the holder's process id and
// host. A lock whose process is gone from this host is stale and is taken over. The lock is
// advice, so that the user is warned; it never stops a file from opening, and a folder where it
// cannot be made (read-only, full) simply has none.
struct LockHolder
{
    long processId = 0;
    std::string host;

    bool operator==(const LockHolder&) const = default;
};

class SurveyLock
{
public:
    SurveyLock() = default;
    ~SurveyLock();
    SurveyLock(const SurveyLock&) = delete;
    SurveyLock& operator=(const SurveyLock&) = delete;

    // The lock file's path for a survey.
    static std::string lockPath(const std::string& surveyPath);
    // Another running program that holds the survey's lock; nothing when it is free, stale or
    // this process's own.
    static std::optional<LockHolder> heldElsewhere(const std::string& surveyPath);

    // Takes the survey's lock, giving up the one held before. False when another running program
    // holds it (it is then left to that one) or it cannot be made.
    bool take(const std::string& surveyPath);
    // Gives up the lock held, if any: its file goes.
    void release();
    const std::string& surveyPath() const { return surveyPath_; }

private:
    std::string surveyPath_; // empty: none held
};
