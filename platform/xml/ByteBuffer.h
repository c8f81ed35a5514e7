#pragma once
// The bytes of a document not yet handed to its file. Its tail can be filled through a
// pointer (Room, then SetEnd), so an element of a few dozen bytes is written with one
// check of the capacity instead of one per piece; the capacity is kept when it is
// cleared, so a streamed document reuses the same memory.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

class ByteBuffer
{
public:
    size_t size() const { return m_size; }
    const char* data() const { return m_data.get(); }
    std::string_view view(size_t from = 0) const { return {m_data.get() + from, m_size - from}; }

    // At least n bytes after the end, to be filled and then taken with SetEnd.
    char* Room(size_t n)
    {
        if (m_capacity - m_size < n)
            grow(n);
        return m_data.get() + m_size;
    }
    void SetEnd(const char* end) { m_size = static_cast<size_t>(end - m_data.get()); }

    void Append(std::string_view bytes)
    {
        char* p = Room(bytes.size());
        std::memcpy(p, bytes.data(), bytes.size());
        m_size += bytes.size();
    }
    void Append(char c) { *Room(1) = c; ++m_size; }

    // Back to the first n bytes (n not beyond the end).
    void Cut(size_t n) { m_size = n; }
    void Clear() { m_size = 0; }
    void Release()
    {
        m_data.reset();
        m_size = m_capacity = 0;
    }

private:
    void grow(size_t n)
    {
        size_t capacity = m_capacity < 256 ? 256 : m_capacity * 2;
        while (capacity - m_size < n)
            capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size > 0)
            std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
