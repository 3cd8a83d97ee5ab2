#include "SurveyLock.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string host()
{
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

void writeLock(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A process id that was in use a moment ago and is gone now.
long goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// The lock beside the survey names this process and host, is not taken for someone else's, and
// goes when released.
TEST(SurveyLock, NamesItsHolderAndGoesWhenReleased)
{
    TempDir dir;
    const std::string survey = dir / "评优.svy";
    const std::string lock = dir / ".评优.svy.lock";
    EXPECT_EQ(SurveyLock::lockPath(survey), lock);
    {
        SurveyLock held;
        ASSERT_TRUE(held.take(survey));
        std::ifstream in(lock);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(text, std::to_string(::getpid()) + "\n" + host() + "\n");
        EXPECT_EQ(SurveyLock::heldElsewhere(survey), std::nullopt) << "this process's own";
    }
    EXPECT_EQ(dir.listing(), "") << "released with the lock";
}

// Whose lock stops a take: a running process here or any process on another host; a lock whose
// process is gone, or a file that is no lock, is stale and taken over.
TEST(SurveyLock, TakesOverOnlyStaleLocks)
{
    const struct
    {
        const char* name;
        std::string text;
        bool heldElsewhere;
    } cases[] = {
        {"a running process here", std::to_string(::getppid()) + "\n" + host() + "\n", true},
        {"another host", std::to_string(::getpid()) + "\nfar-away-host\n", true},
        {"a process gone", std::to_string(goneProcess()) + "\n" + host() + "\n", false},
        {"empty", "", false},
        {"not a lock", "hello", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string survey = dir / "s.svy";
        writeLock(SurveyLock::lockPath(survey), c.text);
        const std::optional<LockHolder> holder = SurveyLock::heldElsewhere(survey);
        EXPECT_EQ(holder.has_value(), c.heldElsewhere);
        SurveyLock lock;
        EXPECT_EQ(lock.take(survey), !c.heldElsewhere);
        lock.release();
        EXPECT_EQ(dir.listing(), c.heldElsewhere ? ".s.svy.lock" : "")
            << "someone else's lock is left alone";
    }
}
