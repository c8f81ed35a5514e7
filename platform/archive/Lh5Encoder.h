#pragma once
// The "-lh5-" method of LHA: LZSS over an 8 KiB window (matches of 3 to 256
// bytes) whose literals, match lengths and match offsets are Huffman-coded in
// blocks, each block carrying its own code tables. Any LHA reader decodes it.
// Input arrives in pieces through Write; Finish codes the rest.

#include <cstdint>
#include <vector>

class QIODevice;

class Lh5Encoder
{
public:
    explicit Lh5Encoder(QIODevice& out);
    Lh5Encoder(const Lh5Encoder&) = delete;
    Lh5Encoder& operator=(const Lh5Encoder&) = delete;

    // False when the output device refused bytes.
    bool Write(const unsigned char* data, int64_t size);
    bool Finish();

private:
    void encode(bool final);
    int findMatch(int pos, int avail, int& distance) const;
    void insert(int pos);
    void slide();
    void addLiteral(unsigned char c);
    void addMatch(int length, int distance);
    void sendBlock();
    void writeCodeLengths(int n, const uint8_t* lengths, int countBits, int special);
    void writeCharLengths(int n);
    void putBits(int n, uint32_t value);
    void flushBytes(bool all);

    QIODevice& m_out;
    bool m_ok = true;

    // Sliding window: bytes [0, m_end) of which [m_pos, m_end) are not coded yet.
    std::vector<unsigned char> m_buf;
    int m_pos = 0;
    int m_end = 0;
    std::vector<int32_t> m_head; // newest position per hash of three bytes
    std::vector<int32_t> m_prev; // older position with the same hash, by position mod window

    // The block being gathered.
    std::vector<uint16_t> m_codes;   // 0-255 literal, 256 + length - 3 match
    std::vector<uint16_t> m_offsets; // distance - 1 of each match, in order
    std::vector<uint32_t> m_charFreq;
    std::vector<uint32_t> m_posFreq;

    // Code tables of the block being sent.
    std::vector<uint8_t> m_charLen;
    std::vector<uint16_t> m_charCode;
    std::vector<uint8_t> m_ptLen;
    std::vector<uint16_t> m_ptCode;

    uint64_t m_bitBuf = 0;
    int m_bitCount = 0;
    std::vector<char> m_bytes;
};
