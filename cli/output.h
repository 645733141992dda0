#pragma once
// A buffered text writer for large outputs (path lists, G-code): numbers go through
// std::to_chars, so the text never depends on the C locale.

#include <cstdio>
#include <string>
#include <string_view>

namespace tessik::cli {

class OutputBuffer {
  public:
    // Writes to `stream` in large blocks; nullptr collects everything in text().
    explicit OutputBuffer(std::FILE* stream) : m_stream(stream) { m_text.reserve(1 << 16); }
    ~OutputBuffer();

    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void put(char c)
    {
        m_text.push_back(c);
        if (m_stream != nullptr && m_text.size() >= kBlock) drain();
    }
    void text(std::string_view s)
    {
        m_text.append(s);
        if (m_stream != nullptr && m_text.size() >= kBlock) drain();
    }
    // The shortest form that reads back exactly.
    void number(double value);
    void integer(long value);
    // Writes what is left and flushes the stream; throws RunError when the stream failed.
    void flush();

    const std::string& collected() const { return m_text; }

  private:
    static constexpr std::size_t kBlock = 1 << 16;
    void drain();

    std::FILE* m_stream;
    std::string m_text;
    bool m_failed = false;
};

}  // namespace tessik::cli
