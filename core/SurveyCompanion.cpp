/*
 * Reads, writes and sets aside the companion file kept beside a survey; all three functions derive
 * its path with companionPath. writeCompanion enciphers a first line of kMarker followed by the
 * survey's fingerprint, then one "name=value" line per entry, each ended by CRLF, and writes the
 * text atomically. readCompanion reverses this: it accepts the file only if the deciphered first
 * line has that marker and this fingerprint, then turns every non-empty line after it into an
 * entry. setCompanionAside renames an unusable file out of the way, so that a later writeCompanion
 * does not replace it.
 */
#include "SurveyCompanion.h"

#include "Charset.h"
#include "Des.h"
#include "DurableWrite.h"
#include "Fields.h"
#include "FileIo.h"
#include "SheetCode.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr std::string_view kMarker = "#TVC1:";

std::string gb(std::string_view utf8)
{
    return utf8ToGb18030(utf8);
}

} // namespace

std::string companionPath(const std::string& surveyPath)
{
    return surveyPath + ".tvc";
}

SurveyCompanion readCompanion(const std::string& surveyPath, const std::string& key,
                              std::uint64_t fingerprint)
{
    const std::string path = companionPath(surveyPath);
    struct stat info
    {
    };
    // Only a missing file (or a path too long to exist) means "none kept"; any other stat failure
    // goes on to the read, which reports it.
    if (::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENAMETOOLONG))
        return {}; // none kept (a survey named as long as names go has no room for one)
    const std::string whole = readWholeFile(path);
    const std::vector<std::string_view> lines = splitLines(whole);
    const auto damaged = [&] {
        return CompanionError(gb("随调查保存的设置文件“") + path + gb("”已损坏，未使用。"));
    };
    if (lines.empty())
        throw damaged();
    std::string marker;
    try {
        marker = decipherLine(lines[0], key);
    } catch (const TallyError&) {
        throw damaged();
    }
    if (!marker.starts_with(kMarker))
        throw damaged();
    // A wrong fingerprint under a valid marker gets its own message, since the file is intact but
    // belongs to another survey.
    if (marker.substr(kMarker.size()) != formatFingerprint(fingerprint))
        throw CompanionError(gb("设置文件“") + path +
                             gb("”属于另一份调查（候选人或投票项目不同），未使用。"));
    SurveyCompanion companion;
    for (std::size_t k = 1; k < lines.size(); ++k) {
        if (lines[k].empty())
            continue;
        std::string line;
        try {
            line = decipherLine(lines[k], key);
        } catch (const TallyError&) {
            throw damaged();
        }
        const std::size_t equals = line.find('=');
        // Only the first '=' splits, so a value may itself hold '=' or be empty; an empty name
        // counts as damage, and a repeated name keeps its last value.
        if (equals == std::string::npos || equals == 0)
            throw damaged();
        companion.entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return companion;
}

std::string setCompanionAside(const std::string& surveyPath)
{
    const std::string path = companionPath(surveyPath);
    struct stat info
    {
    };
    // lstat looks at the companion's own directory entry, so a link is still renamed even when
    // nothing is at its target.
    if (::lstat(path.c_str(), &info) != 0)
        return {};
    // Tries NAME.svy.tvc.unused, then .unused-1 up to .unused-999; only a taken name moves on, and
    // any other rename failure is raised at once.
    for (int n = 0; n < 1000; ++n) {
        const std::string kept =
            path + ".unused" + (n == 0 ? std::string() : "-" + std::to_string(n));
        if (renameWithoutReplacing(path, kept) == 0)
            return kept;
        if (errno != EEXIST)
            throwFileError("rename", path, errno);
    }
    throwFileError("rename", path, EEXIST);
}

void writeCompanion(const std::string& surveyPath, const std::string& key,
                    std::uint64_t fingerprint, const SurveyCompanion& companion)
{
    const std::string path = companionPath(surveyPath);
    // An empty companion is stored as no file at all, which readCompanion reads back as empty.
    if (companion.entries.empty()) {
        // None kept (a name too long for the companion cannot have one either).
        if (std::remove(path.c_str()) != 0 && errno != ENOENT && errno != ENAMETOOLONG)
            throw FileError("Cannot remove file \"" + path + "\".");
        return;
    }
    std::string text;
    appendEncipheredLine(text, std::string(kMarker) + formatFingerprint(fingerprint), key);
    text += "\r\n";
    // Entries are written in the map's order, sorted by name, so equal companions give the same
    // text.
    for (const auto& [name, value] : companion.entries) {
        appendEncipheredLine(text, name + "=" + value, key);
        text += "\r\n";
    }
    writeFileAtomically(path, text);
}
