// Internal: the one way a subsystem reports a violated expectation.
#pragma once

#include "zordev/host/host_msg.h"

inline constexpr const char* kZordevModule = "ZORDEV";

// Reports `text` (the condition as the reports quote it) unless `condition`
// holds. `file` is the reporting subsystem's name constant.
#define ZORDEV_CHECK(file, condition, text)                                   \
  do {                                                                        \
    if (!(condition)) MSG_INTERNAL_ERROR::report((text), kZordevModule, (file), __LINE__); \
  } while (false)

// Reports with the condition's own source text.
#define ZORDEV_ASSERT(file, condition) ZORDEV_CHECK(file, condition, #condition)
