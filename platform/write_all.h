// Whole writes to a descriptor.
#pragma once
#include <string_view>

namespace kal {

// Writes all of `bytes` to `fd`, again after an interruption; false with
// errno set on a failure (ENOSPC for a write that took nothing).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace kal
