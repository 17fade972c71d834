#pragma once

#include <string>

namespace brakovel {

// Why a call of the C library failed, in German for the user's messages:
// strerror speaks English whatever the locale. An error without a text of
// its own is named by its number.
std::string SystemErrorText(int error);

}  // namespace brakovel
