#include "Errors.h"

ConvertError::ConvertError(const std::string& text)
    : TallyError("'" + text + "' is not a valid integer value")
{
}
