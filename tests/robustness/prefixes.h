#pragma once
// Helpers of the truncation tests: which prefixes of a file to try, and reading the files.
//
// A file cut short anywhere must end in a result or in the reader's own error. Every prefix of a
// small file is tried; of a large one, every length near the start and the end (where headers,
// counts and closing keywords sit) and evenly spaced lengths in between.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::robustness {

inline std::vector<std::size_t> sampled_prefix_lengths(std::size_t size, std::size_t budget = 600)
{
    std::vector<std::size_t> lengths;
    if (size + 1 <= budget) {
        for (std::size_t n = 0; n <= size; ++n) lengths.push_back(n);
        return lengths;
    }
    const std::size_t edge = budget / 4;
    for (std::size_t n = 0; n < edge; ++n) lengths.push_back(n);
    for (std::size_t n = size - edge; n <= size; ++n) lengths.push_back(n);
    const std::size_t middle = budget - 2 * edge;
    for (std::size_t i = 1; i <= middle; ++i) {
        lengths.push_back(edge + (size - 2 * edge) * i / (middle + 1));
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

// The first `length` bytes of `bytes`, copied into a heap block of exactly that size, so that a
// reader that reads past the end of its input touches memory ASan knows is not part of it (a view
// into the whole file would let such an over-read pass unseen).
class PrefixCopy {
  public:
    PrefixCopy(std::string_view bytes, std::size_t length)
        : m_bytes(new char[length]), m_length(length)
    {
        std::copy_n(bytes.data(), std::min(length, bytes.size()), m_bytes.get());
    }
    std::string_view view() const { return std::string_view(m_bytes.get(), m_length); }

  private:
    std::unique_ptr<char[]> m_bytes;
    std::size_t m_length;
};

// The bytes of a file of the shared corpus, or nothing when the corpus does not have it.
inline std::optional<std::string> corpus_file(const std::string& relative)
{
    const std::filesystem::path path = std::filesystem::path(TESSIK_CORPUS_DIR) / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A named input of a truncation test: hand-made inline, or a corpus file.
struct NamedFile {
    std::string name;
    std::string bytes;
    std::size_t samples = 600;  // prefixes to try
};

// Adds those of the corpus files `names` that the corpus has to `files`, each with `samples`
// prefixes to try.
inline void add_corpus_files(std::vector<NamedFile>& files,
                             std::initializer_list<const char*> names, std::size_t samples)
{
    for (const char* name : names) {
        if (auto bytes = corpus_file(name)) files.push_back({name, *bytes, samples});
    }
}

}  // namespace tessik::robustness
