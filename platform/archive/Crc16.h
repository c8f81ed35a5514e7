#pragma once
// The CRC-16 of LHA archives (polynomial 0x8005 bit-reversed, start value 0):
// it guards both a member's data and its header.

#include <cstddef>
#include <cstdint>

uint16_t LhaCrc16(uint16_t crc, const unsigned char* data, size_t size);
