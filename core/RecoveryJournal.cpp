#include "RecoveryJournal.h"

#include "Charset.h"
#include "Des.h"
#include "DurableWrite.h"
#include "FileIo.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::string_view kMarker = "#0TallyvoxJournal";
constexpr std::size_t kHeaderLines = 8;
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kTempSuffix = ".tmp"; // AtomicFile's temporary files
constexpr std::string_view kDamagedSuffix = ".damaged";
constexpr std::size_t kCheckDigits = 8;

// CRC-32 (the polynomial of zip and PNG), the check value ending every plaintext line.
constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

std::uint32_t crc32(std::uint32_t crc, std::string_view bytes)
{
    crc = ~crc;
    for (const char ch : bytes)
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The check value of line number `index`: it covers the number too, so a line that moved is
// refused like an altered one.
std::string checkValue(std::size_t index, std::string_view body)
{
    const std::string number = std::to_string(index) + ':';
    const std::uint32_t crc = crc32(crc32(0, number), body);
    char text[kCheckDigits + 1];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return std::string(text, kCheckDigits);
}

std::string_view documentKey(std::string_view openPassword, std::string_view modifyPassword)
{
    return modifyPassword.empty() ? openPassword : modifyPassword;
}

void appendLine(std::string& out, std::size_t index, std::string_view body, std::string_view key)
{
    std::string plain(body);
    plain += checkValue(index, body);
    appendEncipheredLine(out, plain, key);
    out += "\r\n";
}

// Texts that may hold any byte are written as their length, ":" and the bytes.
void appendCounted(std::string& out, std::string_view text)
{
    out += std::to_string(text.size());
    out += ':';
    out += text;
}

std::string countedList(char marker, const std::vector<std::string>& items)
{
    std::string body = {'#', marker};
    for (const std::string& item : items)
        appendCounted(body, item);
    return body;
}

std::string factsStep(std::size_t position, const BallotFacts& facts)
{
    std::string body = "L" + std::to_string(position) + ":";
    for (const auto& [kind, value] : facts) {
        appendCounted(body, kind);
        appendCounted(body, value);
    }
    return body;
}

std::string baseStep(const FileBase& base)
{
    std::string body = "B";
    appendCounted(body, base.path);
    body += std::to_string(base.stamp.size) + ':' + std::to_string(base.stamp.modifiedSeconds) +
            ':' + std::to_string(base.stamp.modifiedNanoseconds) + ':' +
            std::to_string(base.stamp.hash) + ':' + std::to_string(base.ballots);
    return body;
}

// Reading the parts of a line back; every function answers false (or nullopt) for anything
// the writer could not have made.
class BodyReader
{
public:
    explicit BodyReader(std::string_view text) : text_(text) {}

    bool atEnd() const { return text_.empty(); }
    std::string_view rest() { return std::exchange(text_, {}); }

    template <class Int> std::optional<Int> number()
    {
        Int value{};
        const char* begin = text_.data();
        const auto [end, error] = std::from_chars(begin, begin + text_.size(), value);
        if (error != std::errc() || end == begin)
            return std::nullopt;
        // No leading zeros or plus signs: one spelling per number.
        const std::string_view digits(begin, static_cast<std::size_t>(end - begin));
        if (digits != std::to_string(value))
            return std::nullopt;
        text_.remove_prefix(digits.size());
        return value;
    }

    bool skip(char ch)
    {
        if (text_.empty() || text_.front() != ch)
            return false;
        text_.remove_prefix(1);
        return true;
    }

    std::optional<std::string> counted()
    {
        const std::optional<std::size_t> size = number<std::size_t>();
        if (!size || !skip(':') || *size > text_.size())
            return std::nullopt;
        std::string text(text_.substr(0, *size));
        text_.remove_prefix(*size);
        return text;
    }

private:
    std::string_view text_;
};

std::optional<std::vector<std::string>> readCountedList(BodyReader reader)
{
    std::vector<std::string> items;
    while (!reader.atEnd()) {
        std::optional<std::string> item = reader.counted();
        if (!item)
            return std::nullopt;
        items.push_back(std::move(*item));
    }
    return items;
}

// The body of a journal line, or nullopt when the line is not one the writer made there.
std::optional<std::string> openLine(std::string_view hex, std::size_t index, std::string_view key)
{
    if (hex.empty() || hex.size() % 16 != 0)
        return std::nullopt;
    std::string plain;
    try {
        plain = decipherLine(hex, key);
    } catch (const TallyError&) {
        return std::nullopt; // not hex text
    }
    if (plain.size() < kCheckDigits)
        return std::nullopt;
    const std::string_view body(plain.data(), plain.size() - kCheckDigits);
    if (plain.compare(body.size(), kCheckDigits, checkValue(index, body)) != 0)
        return std::nullopt;
    return std::string(body);
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

struct Replay
{
    JournalDocument doc;
    std::size_t lines = 0;
    std::uint64_t size = 0; // bytes of whole lines
    std::string key;
};

// Applies one step line to doc; false when it is not a step the writer could have made here.
bool applyStep(std::string_view body, JournalDocument& doc, std::string& key)
{
    if (body.empty())
        return false;
    const char op = body.front();
    BodyReader reader(body.substr(1));
    auto validPosition = [&](std::optional<std::size_t> position) {
        return position && *position >= 1 && *position <= doc.ballots.size();
    };
    switch (op) {
    case 'A':
        doc.ballots.emplace_back(reader.rest());
        return true;
    case 'C': {
        const std::optional<std::size_t> position = reader.number<std::size_t>();
        if (!validPosition(position) || !reader.skip(':'))
            return false;
        doc.ballots[*position - 1] = reader.rest();
        return true;
    }
    case 'D': {
        const std::optional<std::size_t> position = reader.number<std::size_t>();
        if (!validPosition(position) || !reader.atEnd())
            return false;
        doc.ballots.erase(doc.ballots.begin() + static_cast<std::ptrdiff_t>(*position - 1));
        doc.ledger.ballotDeleted(*position);
        return true;
    }
    case 'L': {
        const std::optional<std::size_t> position = reader.number<std::size_t>();
        if (!validPosition(position) || !reader.skip(':'))
            return false;
        BallotFacts facts;
        while (!reader.atEnd()) {
            std::optional<std::string> kind = reader.counted();
            std::optional<std::string> value = reader.counted();
            if (!kind || !value || !validFactKind(*kind))
                return false;
            facts[std::move(*kind)] = std::move(*value);
        }
        doc.ledger.set(*position, facts);
        return true;
    }
    case 'M': {
        const std::optional<std::int32_t> col = reader.number<std::int32_t>();
        if (!col || !reader.skip(':'))
            return false;
        const std::optional<std::int32_t> row = reader.number<std::int32_t>();
        if (!row || !reader.atEnd())
            return false;
        doc.colWidth = *col;
        doc.rowHeight = *row;
        return true;
    }
    case 'P': {
        std::optional<std::string> open = reader.counted();
        if (!open)
            return false;
        doc.openPassword = std::move(*open);
        doc.modifyPassword = reader.rest();
        key = documentKey(doc.openPassword, doc.modifyPassword);
        return true;
    }
    case 'F':
        doc.fileName = reader.rest();
        return true;
    case 'B': {
        // The base: the path, then size:seconds:nanoseconds:hash:ballots.
        std::optional<std::string> path = reader.counted();
        if (!path)
            return false;
        FileBase base;
        base.path = std::move(*path);
        const auto size = reader.number<std::uint64_t>();
        if (!size || !reader.skip(':'))
            return false;
        const auto seconds = reader.number<std::int64_t>();
        if (!seconds || !reader.skip(':'))
            return false;
        const auto nanoseconds = reader.number<std::int64_t>();
        if (!nanoseconds || !reader.skip(':'))
            return false;
        const auto hash = reader.number<std::uint64_t>();
        if (!hash || !reader.skip(':'))
            return false;
        const auto ballots = reader.number<std::size_t>();
        if (!ballots || !reader.atEnd())
            return false;
        base.stamp = FileStamp{*size, *seconds, *nanoseconds, *hash};
        base.ballots = *ballots;
        doc.base = std::move(base);
        return true;
    }
    default:
        return false;
    }
}

// The document a journal's bytes give, or nullopt when they are damaged. A last line without
// its line break is a write that never finished: it is left out.
std::optional<Replay> replayJournal(std::string_view bytes)
{
    std::vector<std::string_view> hexLines;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string_view::npos)
            break;
        hexLines.push_back(bytes.substr(pos, end - pos));
        pos = end + 2;
    }
    if (hexLines.size() < kHeaderLines)
        return std::nullopt;

    Replay replay;
    replay.size = pos;
    replay.lines = hexLines.size();
    JournalDocument& doc = replay.doc;
    const std::optional<std::string> open = openLine(hexLines[1], 1, "");
    const std::optional<std::string> modify = openLine(hexLines[2], 2, "");
    if (!open || !modify || !startsWith(*open, "#1") || !startsWith(*modify, "#2"))
        return std::nullopt;
    doc.openPassword = open->substr(2);
    doc.modifyPassword = modify->substr(2);
    replay.key = documentKey(doc.openPassword, doc.modifyPassword);

    std::optional<std::string> header[kHeaderLines];
    for (std::size_t i : {0, 3, 4, 5, 6, 7}) {
        header[i] = openLine(hexLines[i], i, replay.key);
        const char marker[] = {'#', static_cast<char>('0' + i)};
        if (!header[i] || !startsWith(*header[i], std::string_view(marker, 2)))
            return std::nullopt;
    }
    if (*header[0] != kMarker)
        return std::nullopt;
    BodyReader col(std::string_view(*header[3]).substr(2));
    BodyReader row(std::string_view(*header[4]).substr(2));
    const std::optional<std::int32_t> colWidth = col.number<std::int32_t>();
    const std::optional<std::int32_t> rowHeight = row.number<std::int32_t>();
    std::optional<std::vector<std::string>> candidates =
        readCountedList(BodyReader(std::string_view(*header[5]).substr(2)));
    std::optional<std::vector<std::string>> options =
        readCountedList(BodyReader(std::string_view(*header[6]).substr(2)));
    if (!colWidth || !col.atEnd() || !rowHeight || !row.atEnd() || !candidates || !options)
        return std::nullopt;
    doc.colWidth = *colWidth;
    doc.rowHeight = *rowHeight;
    doc.candidates = std::move(*candidates);
    doc.options = std::move(*options);
    doc.fileName = header[7]->substr(2);

    for (std::size_t i = kHeaderLines; i < hexLines.size(); ++i) {
        const std::optional<std::string> body = openLine(hexLines[i], i, replay.key);
        if (!body || !applyStep(*body, doc, replay.key))
            return std::nullopt;
    }
    return replay;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The folder and the ones above it; the journal folder itself is the user's alone.
void makeFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    struct stat st
    {
    };
    if (::stat(folder.c_str(), &st) == 0)
        return;
    const std::string parent = folderOf(folder);
    if (parent != folder)
        makeFolder(parent);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throwFileError("create", folder, errno);
}

// A name that sorts by the time the journal was started: 20261212-153000-k3x9a2mq.
std::string newJournalName()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S-", &utc);
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = stamp;
    for (int i = 0; i < 8; ++i)
        name += kChars[random() % (sizeof kChars - 1)];
    return name;
}

// True when this process could take the file's lock: no running program holds it.
bool lockFree(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    return errno != EWOULDBLOCK;
}

bool isRegularFile(int fd)
{
    struct stat st
    {
    };
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Renames a damaged journal so that it is not offered again; the new path, or the old one when
// it could not be renamed.
std::string setAside(const std::string& path)
{
    const std::string base =
        endsWith(path, kJournalSuffix) ? path.substr(0, path.size() - kJournalSuffix.size()) : path;
    for (int n = 0; n < 100; ++n) {
        const std::string kept =
            base + (n == 0 ? std::string() : "-" + std::to_string(n)) + std::string(kDamagedSuffix);
        if (renameWithoutReplacing(path, kept) == 0)
            return kept;
        if (errno != EEXIST)
            break;
    }
    return path;
}

} // namespace

JournalDamaged::JournalDamaged(const std::string& path, const std::string& keptAs)
    : TallyError("Damaged recovery journal \"" + utf8ToGb18030(path) + "\""), path_(path),
      keptAs_(keptAs)
{
}

std::string formatJournal(const JournalDocument& doc)
{
    const std::string_view key = documentKey(doc.openPassword, doc.modifyPassword);
    std::string out;
    appendLine(out, 0, kMarker, key);
    appendLine(out, 1, "#1" + doc.openPassword, "");
    appendLine(out, 2, "#2" + doc.modifyPassword, "");
    appendLine(out, 3, "#3" + std::to_string(doc.colWidth), key);
    appendLine(out, 4, "#4" + std::to_string(doc.rowHeight), key);
    appendLine(out, 5, countedList('5', doc.candidates), key);
    appendLine(out, 6, countedList('6', doc.options), key);
    appendLine(out, 7, "#7" + doc.fileName, key);
    std::size_t line = kHeaderLines;
    if (doc.base)
        appendLine(out, line++, baseStep(*doc.base), key);
    std::string body;
    for (std::size_t position = 1; position <= doc.ballots.size(); ++position) {
        body = 'A';
        body += doc.ballots[position - 1];
        appendLine(out, line++, body, key);
        if (const BallotFacts& facts = doc.ledger.facts(position); !facts.empty())
            appendLine(out, line++, factsStep(position, facts), key);
    }
    return out;
}

RecoveryJournal::RecoveryJournal(std::string path, int fd, std::size_t lines, std::uint64_t size,
                                 std::string key)
    : path_(std::move(path)), fd_(fd), lines_(lines), size_(size), key_(std::move(key))
{
}

RecoveryJournal::~RecoveryJournal()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<RecoveryJournal> RecoveryJournal::create(const std::string& folder,
                                                         const JournalDocument& doc)
{
    makeFolder(folder);
    const std::string text = formatJournal(doc);
    for (int attempt = 0;; ++attempt) {
        const std::string path = folder + "/" + newJournalName() + std::string(kJournalSuffix);
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) == 0 && attempt < 100)
            continue; // the same name, made the same second
        // The temporary file is locked before anything is in it, and the journal keeps that
        // lock: a second program never takes either for left behind.
        AtomicFile file(path, AtomicFile::IfExists::Fail, 0600);
        file.write(text);
        file.commit();
        std::size_t factLines = 0;
        for (const std::size_t position : doc.ledger.positions())
            factLines += position <= doc.ballots.size() ? 1 : 0;
        return std::unique_ptr<RecoveryJournal>(new RecoveryJournal(
            path, file.release(),
            kHeaderLines + (doc.base ? 1 : 0) + doc.ballots.size() + factLines, text.size(),
            std::string(documentKey(doc.openPassword, doc.modifyPassword))));
    }
}

std::vector<std::string> RecoveryJournal::leftBehind(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const bool journal = endsWith(name, kJournalSuffix);
        const bool temp = endsWith(name, kTempSuffix);
        if (!journal && !temp)
            continue;
        // Only regular files are journals; a link, a pipe or a device is never opened, since
        // opening a pipe would wait for a writer that never comes.
        const std::string path = folder + "/" + name;
        struct stat st
        {
        };
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (journal) {
            names.push_back(name);
        } else {
            // A journal whose first write never finished: nothing of it had returned.
            Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
            if (fd.get() >= 0 && isRegularFile(fd.get()) && lockFree(fd.get()))
                ::unlink(path.c_str());
        }
    }
    ::closedir(dir);
    std::sort(names.rbegin(), names.rend());
    for (std::string& name : names)
        name = folder + "/" + name;
    return names;
}

std::optional<RecoveryJournal::Recovered> RecoveryJournal::reopen(const std::string& path)
{
    // O_NONBLOCK: should the entry have become a pipe since it was listed, opening it returns
    // at once and it is refused below as not a regular file.
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            throw JournalDamaged(path, path); // a link or something else that is no journal
        throwFileError("open", path, errno);
    }
    if (!isRegularFile(fd.get()))
        throw JournalDamaged(path, path);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::nullopt;
        throwFileError("open", path, errno);
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);

    // Read in chunks, and refused once a line runs past what a journal's writer can make (the
    // survey readers' bound on a line, as hex text with its check value): a huge or sparse file
    // costs no more than that.
    constexpr std::size_t kLongestJournalLine = 2 * (kLongestLine + kCheckDigits) + 2;
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    std::string bytes;
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t have = bytes.size();
        bytes.resize(have + kChunk);
        const ssize_t n = ::pread(fd.get(), bytes.data() + have, kChunk, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) {
            bytes.resize(have);
            continue;
        }
        if (n < 0)
            throwFileError("read", path, errno);
        bytes.resize(have + static_cast<std::size_t>(n));
        if (n == 0)
            break;
        if (const void* lastBreak =
                ::memrchr(bytes.data() + have, '\n', static_cast<std::size_t>(n)))
            lineStart =
                static_cast<std::size_t>(static_cast<const char*>(lastBreak) - bytes.data()) + 1;
        if (bytes.size() - lineStart > kLongestJournalLine)
            throw JournalDamaged(path, setAside(path));
    }

    std::optional<Replay> replay = replayJournal(bytes);
    if (!replay)
        throw JournalDamaged(path, setAside(path));
    if (replay->size < bytes.size()) {
        // The torn last line goes, so that the next step follows a whole line.
        if (::ftruncate(fd.get(), static_cast<off_t>(replay->size)) != 0 || !syncFile(fd.get()))
            throwFileError("write", path, errno);
    }
    Recovered recovered;
    recovered.document = std::move(replay->doc);
    recovered.journal.reset(new RecoveryJournal(path, fd.release(), replay->lines, replay->size,
                                                std::move(replay->key)));
    return recovered;
}

void RecoveryJournal::appendStep(std::string_view body)
{
    if (broken_ || fd_ < 0)
        throwFileError("write", path_, EBADF);
    std::string line;
    appendLine(line, lines_, body, key_);
    if (!writeAll(fd_, line, size_) || !syncFile(fd_)) {
        const int error = errno;
        broken_ = true;
        // Take back what was written, so the file ends with a whole line again: a step that
        // failed, also in its flush, is not replayed.
        if (::ftruncate(fd_, static_cast<off_t>(size_)) == 0)
            syncFile(fd_);
        throwFileError("write", path_, error);
    }
    size_ += line.size();
    ++lines_;
}

void RecoveryJournal::addBallot(std::string_view record)
{
    std::string body = "A";
    body += record;
    appendStep(body);
}

void RecoveryJournal::replaceBallot(std::size_t position, std::string_view record)
{
    std::string body = "C" + std::to_string(position) + ":";
    body += record;
    appendStep(body);
}

void RecoveryJournal::deleteBallot(std::size_t position)
{
    appendStep("D" + std::to_string(position));
}

void RecoveryJournal::setBallotFacts(std::size_t position, const BallotFacts& facts)
{
    if (!facts.empty())
        appendStep(factsStep(position, facts));
}

void RecoveryJournal::setGridMetrics(std::int32_t colWidth, std::int32_t rowHeight)
{
    appendStep("M" + std::to_string(colWidth) + ":" + std::to_string(rowHeight));
}

void RecoveryJournal::setPasswords(std::string_view openPassword, std::string_view modifyPassword)
{
    // Written under the key in force until now; the lines after it are under the new one.
    std::string body = "P";
    appendCounted(body, openPassword);
    body += modifyPassword;
    appendStep(body);
    key_ = documentKey(openPassword, modifyPassword);
}

void RecoveryJournal::setFileName(std::string_view fileName)
{
    std::string body = "F";
    body += fileName;
    appendStep(body);
}

void RecoveryJournal::remove()
{
    if (fd_ < 0)
        return;
    ::unlink(path_.c_str());
    syncFolder(folderOf(path_));
    ::close(std::exchange(fd_, -1));
}
