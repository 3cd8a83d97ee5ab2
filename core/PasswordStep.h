#pragma once

#include <string>
#include <string_view>

// The password step of opening a document: given the two passwords stored in the file, it asks
// the user where needed and decides whether the document opens and whether with modify rights.
// The entry is only ever compared with the stored passwords, never used as a key.

struct PasswordStepResult
{
    bool goOn = false;         // the document may be opened (after the file check)
    bool modifyRights = false; // the value canModify takes once the file check has passed
};

// The user's side of the password step: a prompt window, a question box and message boxes in
// the window program; the command line answers from its arguments.
class PasswordAsker
{
public:
    virtual ~PasswordAsker() = default;
    // Shows the prompt and returns the raw entry (GB18030); the step trims it.
    virtual std::string askPassword() = 0;
    // The Yes/No question kModifyPasswordQuestion; true = Yes.
    virtual bool askWhetherToEnterModifyPassword() = 0;
    // A plain message box (GB18030 text).
    virtual void tell(const std::string& message) = 0;
};

// 该文档设置了修改权限密码，您是否要输入密码？ CR LF 点［否］则以只读方式打开。
inline constexpr std::string_view kModifyPasswordQuestion =
    "\xB8\xC3\xCE\xC4\xB5\xB5\xC9\xE8\xD6\xC3\xC1\xCB\xD0\xDE\xB8\xC4\xC8\xA8\xCF\xDE\xC3\xDC\xC2"
    "\xEB\xA3\xAC\xC4\xFA\xCA\xC7\xB7\xF1\xD2\xAA\xCA\xE4\xC8\xEB\xC3\xDC\xC2\xEB\xA3\xBF"
    "\r\n"
    "\xB5\xE3\xA3\xDB\xB7\xF1\xA3\xDD\xD4\xF2\xD2\xD4\xD6\xBB\xB6\xC1\xB7\xBD\xCA\xBD\xB4\xF2\xBF"
    "\xAA\xA1\xA3";

// 您输入的密码不正确，以只读方式打开！
inline constexpr std::string_view kWrongPasswordReadOnlyMessage =
    "\xC4\xFA\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xDC\xC2\xEB\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xAC\xD2\xD4\xD6"
    "\xBB\xB6\xC1\xB7\xBD\xCA\xBD\xB4\xF2\xBF\xAA\xA3\xA1";

// 您输入的密码不正确，打开文档失败！
inline constexpr std::string_view kWrongPasswordOpenFailedMessage =
    "\xC4\xFA\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xDC\xC2\xEB\xB2\xBB\xD5\xFD\xC8\xB7\xA3\xAC\xB4\xF2\xBF"
    "\xAA\xCE\xC4\xB5\xB5\xCA\xA7\xB0\xDC\xA3\xA1";

// Decides the step for the stored passwords (empty = none):
// - an open password: prompt once; the modify password (when set) gives modify rights, else the
//   open password gives read-only (or modify rights when no modify password is set); any other
//   entry fails with kWrongPasswordOpenFailedMessage;
// - only a modify password: ask whether to enter it; No opens read-only silently; Yes prompts,
//   and a wrong entry tells kWrongPasswordReadOnlyMessage and opens read-only;
// - none: modify rights, nothing asked.
PasswordStepResult runPasswordStep(const std::string& storedOpen, const std::string& storedModify,
                                   PasswordAsker& asker);
