// TEA's constants, shared by every form of the block loop.
#pragma once

#include <cstdint>

namespace tea_paths {

constexpr uint32_t tea_delta = 0x9E3779B9u;
constexpr uint32_t tea_cycles = 32;
constexpr uint32_t tea_decrypt_sum = tea_delta * tea_cycles;  // 0xC6EF3720 mod 2^32

}  // namespace tea_paths
