// The checksum of a PNG chunk: CRC-32 (ISO 3309) of its type and data, for tests and fuzz
// targets that make or mend PNG files byte by byte.
#pragma once

#include <cstdint>
#include <span>

inline uint32_t PngCrc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}
