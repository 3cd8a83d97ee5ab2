/*
 * Used as the PasswordAsker where no file has a password: each callback records a non-fatal gtest
 * failure and returns an empty or negative answer, so the test runs on.
 */
#pragma once

#include "PasswordStep.h"

#include <gtest/gtest.h>

#include <string>

// Opens files without passwords; any question fails the test.
class NoQuestions : public PasswordAsker
{
public:
    std::string askPassword() override
    {
        ADD_FAILURE() << "asked for a password";
        return {};
    }
    bool askWhetherToEnterModifyPassword() override
    {
        ADD_FAILURE() << "asked about modify rights";
        return false;
    }
    void tell(const std::string&) override { ADD_FAILURE() << "told something"; }
};
