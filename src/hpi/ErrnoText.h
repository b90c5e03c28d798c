#pragma once
// "what: reason" for a failed system call.
#include <cstring>
#include <string>

namespace hpi {

inline std::string errnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

} // namespace hpi
