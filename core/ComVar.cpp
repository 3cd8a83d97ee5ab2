/*
 * Defines the program's single document record and the message EConvertError carries.
 */
#include "ComVar.h"

TSurveyDocument SurveyDocument;

EConvertError::EConvertError(const std::string& text)
    : Exception("'" + text + "' is not a valid integer value")
{
}
