#include "PasswordStep.h"

#include "Fields.h"

PasswordStepResult RunPasswordStep(const std::string& storedOpen, const std::string& storedModify,
                                   PasswordAsker& asker)
{
    if (!storedOpen.empty()) {
        const std::string raw = asker.AskPassword();
        const std::string_view entry = Trim(raw);
        // The modify password is compared first, so when both are the same text, entering it
        // gives modify rights.
        if (!storedModify.empty() && entry == storedModify)
            return {true, true};
        if (entry == storedOpen)
            return {true, storedModify.empty()};
        asker.Tell(std::string(kWrongPasswordOpenFailedMessage));
        return {false, false};
    }
    if (!storedModify.empty()) {
        if (!asker.AskWhetherToEnterModifyPassword())
            return {true, false};
        const std::string raw = asker.AskPassword();
        if (Trim(raw) == storedModify)
            return {true, true};
        asker.Tell(std::string(kWrongPasswordReadOnlyMessage));
        return {true, false};
    }
    return {true, true};
}
