/*
 * Decides from a document's stored open and modify passwords whether it opens and with what
 * rights. It talks to the user only through the PasswordAsker it is given, and trims each entry
 * before comparing.
 */
#include "PasswordStep.h"

#include "Fields.h"

PasswordStepResult runPasswordStep(const std::string& storedOpen, const std::string& storedModify,
                                   PasswordAsker& asker)
{
    if (!storedOpen.empty()) {
        const std::string raw = asker.askPassword();
        const std::string_view entry = trim(raw);
        // The modify password is compared first, so when both are the same text, entering it
        // gives modify rights.
        if (!storedModify.empty() && entry == storedModify)
            return {true, true};
        if (entry == storedOpen)
            return {true, storedModify.empty()};
        // With an open password set, a wrong entry is final: the message is shown and goOn is
        // false.
        asker.tell(std::string(kWrongPasswordOpenFailedMessage));
        return {false, false};
    }
    if (!storedModify.empty()) {
        // Without an open password, declining or failing still opens the document, only read-only.
        if (!asker.askWhetherToEnterModifyPassword())
            return {true, false};
        const std::string raw = asker.askPassword();
        if (trim(raw) == storedModify)
            return {true, true};
        asker.tell(std::string(kWrongPasswordReadOnlyMessage));
        return {true, false};
    }
    return {true, true};
}
