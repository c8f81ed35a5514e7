/*
 * Computes a CRC-16 one byte at a time through a 256-entry table built on the first call; passing
 * a result back in as `crc` continues the sum over the next piece of data.
 */
#include "platform/archive/Crc16.h"

#include <array>

namespace {

std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
        table[i] = static_cast<uint16_t>(r);
    }
    return table;
}

} // namespace

uint16_t LhaCrc16(uint16_t crc, const unsigned char* data, size_t size)
{
    static const std::array<uint16_t, 256> table = makeTable();
    for (size_t i = 0; i < size; ++i)
        crc = static_cast<uint16_t>(table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}
