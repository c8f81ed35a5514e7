#include "platform/archive/Lh5Encoder.h"

#include <algorithm>
#include <cstring>
#include <queue>

#include <QIODevice>

namespace {

constexpr int kWindow = 1 << 13;          // the method's dictionary
constexpr int kMaxDistance = kWindow - 1;
constexpr int kThreshold = 3;             // shortest match
constexpr int kMaxMatch = 256;
constexpr int kCharCodes = 256 + kMaxMatch + 1 - kThreshold; // 510: bytes, then match lengths
constexpr int kPosCodes = 14;             // offsets of 0 to 13 bits
constexpr int kLenCodes = 19;             // the table that codes the character lengths
constexpr int kCharCountBits = 9;
constexpr int kPosCountBits = 4;
constexpr int kLenCountBits = 5;
constexpr int kMaxCodeBits = 16;

constexpr int kBufSize = 1 << 17;
constexpr int kHashBits = 15;
constexpr int kMaxChain = 64;             // candidates tried per position
constexpr int kNiceLength = 128;          // a match this long ends the search
constexpr size_t kBlockTokens = 32768;
constexpr int32_t kNil = -1;
constexpr size_t kOutChunk = 1 << 16;

int bitLength(unsigned v)
{
    int n = 0;
    for (; v; v >>= 1)
        ++n;
    return n;
}

// Huffman code lengths of at most 16 bits for the used symbols (others get 0).
// Returns the number of used symbols; with fewer than two, `single` names the one
// symbol (or 0) and every length stays 0, which the format writes as a lone code.
int makeLengths(const uint32_t* freq, int n, uint8_t* len, int& single)
{
    std::fill(len, len + n, uint8_t(0));
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i])
            used.push_back(i);
    single = used.empty() ? 0 : used.front();
    const int m = static_cast<int>(used.size());
    if (m < 2)
        return m;

    std::vector<uint64_t> weight(2 * m);
    std::vector<int> parent(2 * m, -1);
    using Node = std::pair<uint64_t, int>;
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    for (int k = 0; k < m; ++k) {
        weight[k] = freq[used[k]];
        queue.push({weight[k], k});
    }
    int next = m;
    while (queue.size() > 1) {
        const Node a = queue.top();
        queue.pop();
        const Node b = queue.top();
        queue.pop();
        weight[next] = a.first + b.first;
        parent[a.second] = parent[b.second] = next;
        queue.push({weight[next], next});
        ++next;
    }
    // A parent is always made after its children, so depths fill from the root down.
    std::vector<int> depth(next, 0);
    for (int k = next - 2; k >= 0; --k)
        depth[k] = depth[parent[k]] + 1;

    uint32_t count[kMaxCodeBits + 2] = {};
    for (int k = 0; k < m; ++k)
        ++count[std::min(depth[k], kMaxCodeBits)];
    // Leaves cut to 16 bits overfill the code space: move leaves down until it is exactly full.
    uint32_t total = 0;
    for (int i = 1; i <= kMaxCodeBits; ++i)
        total += count[i] << (kMaxCodeBits - i);
    while (total != (1u << kMaxCodeBits)) {
        --count[kMaxCodeBits];
        for (int i = kMaxCodeBits - 1; i > 0; --i) {
            if (count[i]) {
                --count[i];
                count[i + 1] += 2;
                break;
            }
        }
        --total;
    }
    // The rarest symbols take the longest codes.
    std::vector<int> order = used;
    std::stable_sort(order.begin(), order.end(), [freq](int a, int b) { return freq[a] < freq[b]; });
    size_t idx = 0;
    for (int bits = kMaxCodeBits; bits >= 1; --bits)
        for (uint32_t c = 0; c < count[bits]; ++c)
            len[order[idx++]] = static_cast<uint8_t>(bits);
    return m;
}

// The character lengths as the length table codes them: symbol n + 2 for a
// length n, symbols 0-2 for runs of zero lengths (0: one, 1: 3-18 with 4 extra
// bits, 2: 20 and more with 9 extra bits; two are 0 0, nineteen 0 then 1).
template <typename Emit>
void lengthCodes(const uint8_t* len, int n, Emit out)
{
    for (int i = 0; i < n;) {
        const int k = len[i++];
        if (k != 0) {
            out(k + 2, 0, 0u);
            continue;
        }
        int run = 1;
        while (i < n && len[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (int j = 0; j < run; ++j)
                out(0, 0, 0u);
        } else if (run <= 18) {
            out(1, 4, uint32_t(run - 3));
        } else if (run == 19) {
            out(0, 0, 0u);
            out(1, 4, 15u);
        } else {
            out(2, kCharCountBits, uint32_t(run - 20));
        }
    }
}

// Canonical codes: shorter codes first, symbols of one length in symbol order.
void makeCodes(int n, const uint8_t* len, uint16_t* code)
{
    uint32_t count[kMaxCodeBits + 1] = {};
    for (int i = 0; i < n; ++i)
        ++count[len[i]];
    uint32_t start[kMaxCodeBits + 2] = {};
    for (int bits = 1; bits <= kMaxCodeBits; ++bits)
        start[bits + 1] = (start[bits] + count[bits]) << 1;
    for (int i = 0; i < n; ++i)
        code[i] = len[i] ? static_cast<uint16_t>(start[len[i]]++) : 0;
}

} // namespace

Lh5Encoder::Lh5Encoder(QIODevice& out)
    : m_out(out)
    , m_buf(kBufSize + kMaxMatch)
    , m_head(size_t(1) << kHashBits, kNil)
    , m_prev(kWindow, kNil)
    , m_charFreq(kCharCodes, 0)
    , m_posFreq(kPosCodes, 0)
    , m_charLen(kCharCodes, 0)
    , m_charCode(kCharCodes, 0)
    , m_ptLen(kLenCodes, 0)
    , m_ptCode(kLenCodes, 0)
{
    m_codes.reserve(kBlockTokens);
    m_offsets.reserve(kBlockTokens);
    m_bytes.reserve(kOutChunk + 16);
}

bool Lh5Encoder::Write(const unsigned char* data, int64_t size)
{
    while (size > 0 && m_ok) {
        if (m_end == kBufSize)
            slide();
        const int k = static_cast<int>(std::min<int64_t>(size, kBufSize - m_end));
        std::memcpy(m_buf.data() + m_end, data, size_t(k));
        m_end += k;
        data += k;
        size -= k;
        encode(false);
    }
    return m_ok;
}

bool Lh5Encoder::Finish()
{
    encode(true);
    sendBlock();
    if (m_bitCount > 0)
        putBits(8 - m_bitCount, 0);
    flushBytes(true);
    return m_ok;
}

void Lh5Encoder::encode(bool final)
{
    // Until the end, keep a full match length ahead so no match is cut short.
    const int need = final ? 1 : kMaxMatch;
    while (m_end - m_pos >= need && m_ok) {
        const int avail = m_end - m_pos;
        int distance = 0;
        int length = 0;
        if (avail >= kThreshold) {
            length = findMatch(m_pos, avail, distance);
            insert(m_pos);
        }
        if (length >= kThreshold) {
            addMatch(length, distance);
            for (int i = 1; i < length; ++i)
                if (m_end - (m_pos + i) >= kThreshold)
                    insert(m_pos + i);
            m_pos += length;
        } else {
            addLiteral(m_buf[size_t(m_pos)]);
            ++m_pos;
        }
    }
}

namespace {
inline uint32_t hashAt(const unsigned char* p)
{
    const uint32_t v = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
}
} // namespace

int Lh5Encoder::findMatch(int pos, int avail, int& distance) const
{
    const int maxLen = std::min(kMaxMatch, avail);
    const unsigned char* p = m_buf.data() + pos;
    int best = kThreshold - 1;
    int cand = m_head[hashAt(p)];
    for (int chain = kMaxChain; cand != kNil && chain > 0; --chain) {
        const int d = pos - cand;
        if (d <= 0 || d > kMaxDistance)
            break;
        const unsigned char* q = m_buf.data() + cand;
        if (q[best] == p[best] && q[0] == p[0] && q[1] == p[1]) {
            int l = 0;
            while (l < maxLen && q[l] == p[l])
                ++l;
            if (l > best) {
                best = l;
                distance = d;
                if (l >= maxLen || l >= kNiceLength)
                    break;
            }
        }
        cand = m_prev[size_t(cand & (kWindow - 1))];
    }
    return best >= kThreshold ? best : 0;
}

void Lh5Encoder::insert(int pos)
{
    const uint32_t h = hashAt(m_buf.data() + pos);
    m_prev[size_t(pos & (kWindow - 1))] = m_head[h];
    m_head[h] = pos;
}

void Lh5Encoder::slide()
{
    // Keep at least one window behind the coding position; shifting by whole
    // windows keeps every position's slot in m_prev.
    const int shift = ((m_pos - kWindow) / kWindow) * kWindow;
    if (shift <= 0)
        return;
    std::memmove(m_buf.data(), m_buf.data() + shift, size_t(m_end - shift));
    m_pos -= shift;
    m_end -= shift;
    for (int32_t& v : m_head)
        v = v >= shift ? v - shift : kNil;
    for (int32_t& v : m_prev)
        v = v >= shift ? v - shift : kNil;
}

void Lh5Encoder::addLiteral(unsigned char c)
{
    m_codes.push_back(c);
    ++m_charFreq[c];
    if (m_codes.size() == kBlockTokens)
        sendBlock();
}

void Lh5Encoder::addMatch(int length, int distance)
{
    const uint16_t code = static_cast<uint16_t>(256 + length - kThreshold);
    const uint16_t offset = static_cast<uint16_t>(distance - 1);
    m_codes.push_back(code);
    m_offsets.push_back(offset);
    ++m_charFreq[code];
    ++m_posFreq[size_t(bitLength(offset))];
    if (m_codes.size() == kBlockTokens)
        sendBlock();
}

void Lh5Encoder::sendBlock()
{
    if (m_codes.empty())
        return;
    putBits(16, static_cast<uint32_t>(m_codes.size()));

    int single = 0;
    if (makeLengths(m_charFreq.data(), kCharCodes, m_charLen.data(), single) >= 2) {
        makeCodes(kCharCodes, m_charLen.data(), m_charCode.data());
        int n = kCharCodes;
        while (n > 0 && m_charLen[size_t(n - 1)] == 0)
            --n;
        uint32_t lenFreq[kLenCodes] = {};
        lengthCodes(m_charLen.data(), n, [&lenFreq](int sym, int, uint32_t) { ++lenFreq[sym]; });
        int lenSingle = 0;
        if (makeLengths(lenFreq, kLenCodes, m_ptLen.data(), lenSingle) >= 2) {
            makeCodes(kLenCodes, m_ptLen.data(), m_ptCode.data());
            writeCodeLengths(kLenCodes, m_ptLen.data(), kLenCountBits, 3);
        } else {
            putBits(kLenCountBits, 0);
            putBits(kLenCountBits, static_cast<uint32_t>(lenSingle));
        }
        writeCharLengths(n);
    } else {
        putBits(kLenCountBits, 0);
        putBits(kLenCountBits, 0);
        putBits(kCharCountBits, 0);
        putBits(kCharCountBits, static_cast<uint32_t>(single));
    }

    int posSingle = 0;
    if (makeLengths(m_posFreq.data(), kPosCodes, m_ptLen.data(), posSingle) >= 2) {
        makeCodes(kPosCodes, m_ptLen.data(), m_ptCode.data());
        writeCodeLengths(kPosCodes, m_ptLen.data(), kPosCountBits, -1);
    } else {
        putBits(kPosCountBits, 0);
        putBits(kPosCountBits, static_cast<uint32_t>(posSingle));
    }

    size_t o = 0;
    for (const uint16_t code : m_codes) {
        putBits(m_charLen[code], m_charCode[code]);
        if (code < 256)
            continue;
        const unsigned offset = m_offsets[o++];
        const int bits = bitLength(offset);
        putBits(m_ptLen[size_t(bits)], m_ptCode[size_t(bits)]);
        if (bits > 1)
            putBits(bits - 1, offset & ((1u << (bits - 1)) - 1));
    }

    m_codes.clear();
    m_offsets.clear();
    std::fill(m_charFreq.begin(), m_charFreq.end(), 0u);
    std::fill(m_posFreq.begin(), m_posFreq.end(), 0u);
    flushBytes(false);
}

// Lengths of the small tables: 3 bits up to 6, longer ones as 7 followed by one "1"
// per extra bit and a "0". After the entry `special` a 2-bit count skips up to
// three zero lengths.
void Lh5Encoder::writeCodeLengths(int n, const uint8_t* lengths, int countBits, int special)
{
    while (n > 0 && lengths[n - 1] == 0)
        --n;
    putBits(countBits, static_cast<uint32_t>(n));
    for (int i = 0; i < n;) {
        const int k = lengths[i++];
        if (k <= 6)
            putBits(3, static_cast<uint32_t>(k));
        else
            putBits(k - 3, (1u << (k - 3)) - 2);
        if (i == special) {
            while (i < 6 && lengths[i] == 0)
                ++i;
            putBits(2, static_cast<uint32_t>((i - 3) & 3));
        }
    }
}

// n: the character codes up to the last used one.
void Lh5Encoder::writeCharLengths(int n)
{
    putBits(kCharCountBits, static_cast<uint32_t>(n));
    lengthCodes(m_charLen.data(), n, [this](int sym, int extraBits, uint32_t extra) {
        putBits(m_ptLen[size_t(sym)], m_ptCode[size_t(sym)]);
        putBits(extraBits, extra);
    });
}

void Lh5Encoder::putBits(int n, uint32_t value)
{
    if (n == 0)
        return;
    m_bitBuf = (m_bitBuf << n) | (value & ((1u << n) - 1));
    m_bitCount += n;
    while (m_bitCount >= 8) {
        m_bitCount -= 8;
        m_bytes.push_back(static_cast<char>((m_bitBuf >> m_bitCount) & 0xFF));
    }
    m_bitBuf &= (uint64_t(1) << m_bitCount) - 1;
}

void Lh5Encoder::flushBytes(bool all)
{
    if (m_bytes.empty() || (!all && m_bytes.size() < kOutChunk))
        return;
    const auto size = static_cast<qint64>(m_bytes.size());
    if (m_out.write(m_bytes.data(), size) != size)
        m_ok = false;
    m_bytes.clear();
}
