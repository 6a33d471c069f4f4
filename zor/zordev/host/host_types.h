// Fixed-width types used by every signature of the suite.
#pragma once

#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using QWORD = std::uint64_t;
using DROVAK_BOOL = bool;

inline constexpr DWORD INVALID_DWORD = 0xFFFFFFFFu;
