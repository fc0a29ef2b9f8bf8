#pragma once
// A fresh folder under the temporary folder (or another one, such as a tmpfs
// for a second volume), removed with its content at the end; path() is empty
// when it could not be made.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ScratchFolder {
public:
    ScratchFolder() : ScratchFolder(std::filesystem::temp_directory_path()) {}
    explicit ScratchFolder(const std::filesystem::path& parent) {
        std::string pattern = (parent / "kxtest-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes `content` to the relative path, creating folders on the way.
    std::string write(const std::string& name, const std::string& content) const {
        const std::string full = *this / name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

    static std::string read(const std::string& full) { return readAs<std::string>(full); }

    // The file's bytes in a string or a byte vector, read in 64 KiB blocks
    // into room sized once; empty when it cannot be read.
    template <class Bytes>
    static Bytes readAs(const std::string& full) {
        std::ifstream in(full, std::ios::binary);
        Bytes content;
        std::error_code ec;
        const auto size = std::filesystem::file_size(full, ec);
        if (!ec) content.reserve(size_t(size));
        char buffer[1 << 16];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            content.insert(content.end(), buffer, buffer + in.gcount());
        return content;
    }

private:
    std::string m_path;
};
