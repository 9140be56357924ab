// The teacher's token: the secret in the teacher's address that opens the dashboard, its events
// and its exports.
#pragma once

#include <string>
#include <string_view>

namespace serve {

// 32 random bytes from the system's random source (getrandom), as 64 lower-case hex digits.
std::string MakeToken();

// Whether `given` is `token`, in a time that does not depend on where they differ.
bool TokenMatches(std::string_view given, std::string_view token);

}  // namespace serve
