// Writing to the standard streams' descriptors, shared by the back ends. Implements:
//  - WriteAll: every byte, again after a partial write or an interrupt; a descriptor that takes
//    nothing (closed, a pipe without a reader, a full disk) drops the rest, and the result is
//    false.
#pragma once

#include <string_view>

namespace host {

bool WriteAll(int fd, std::string_view bytes);

}  // namespace host
