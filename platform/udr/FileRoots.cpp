#include "platform/udr/FileRoots.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// True when p is root or lies below it (whole parts compared, "/data" never holds "/data2").
bool startsWith(const fs::path& p, const fs::path& root, bool allowEqual)
{
    const auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    if (r != root.end())
        return false;
    return q != p.end() || allowEqual;
}

} // namespace

std::optional<fs::path> CanonicalPath(const std::string& text)
{
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    std::string stripped = text;
    while (stripped.size() > 1 && stripped.back() == '/')
        stripped.pop_back();
    const fs::path p(stripped);
    for (const fs::path& part : p)
        if (part == "." || part == "..")
            return std::nullopt;

    // The longest part that exists as an entry; a dangling link exists as one and then
    // fails to resolve below, so it can never stand for a file that is not there yet.
    fs::path existing = p;
    std::vector<fs::path> missing;
    for (;;) {
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(existing, ec);
        if (fs::exists(st))
            break;
        if (st.type() != fs::file_type::not_found || existing == existing.root_path())
            return std::nullopt;
        missing.push_back(existing.filename());
        existing = existing.parent_path();
    }
    std::error_code ec;
    fs::path result = fs::canonical(existing, ec);
    if (ec)
        return std::nullopt;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        result /= *it;
    return result;
}

FileRoots FileRoots::Load(const fs::path& configFile)
{
    std::vector<fs::path> roots;
    std::ifstream in(configFile);
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        if (const auto root = CanonicalPath(line))
            roots.push_back(*root);
    }
    return FileRoots(std::move(roots));
}

FileRoots::FileRoots(std::vector<fs::path> roots)
    : m_roots(std::move(roots))
{
}

std::optional<fs::path> FileRoots::Inside(const std::string& path) const
{
    return find(path, true);
}

std::optional<fs::path> FileRoots::StrictlyInside(const std::string& path) const
{
    return find(path, false);
}

std::optional<fs::path> FileRoots::find(const std::string& path, bool allowRoot) const
{
    const auto p = CanonicalPath(path);
    if (!p)
        return std::nullopt;
    for (const fs::path& root : m_roots)
        if (startsWith(*p, root, allowRoot))
            return p;
    return std::nullopt;
}
