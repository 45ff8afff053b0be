// A stand-in for an update package: a self-extracting program. The files it
// installs are appended to its own executable; started, it writes each of
// them into its working folder (replacing what is there) and records the
// start like the recording stand-in, in "<own file name>.record".
//
// Appended after the program, in this order:
//   entries: u32 name length, name (UTF-8, relative, no ".." part),
//            u32 data length, data          (all lengths little-endian)
//   u64 length of the entries, then the 8 bytes "OSTRELPK"
//
// A name that would leave the working folder ends the install with exit code 3.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char Magic[8] = {'O', 'S', 'T', 'R', 'E', 'L', 'P', 'K'};

std::string ownPath()
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::string();
    buffer[n] = '\0';
    return buffer;
}

std::uint64_t little(const unsigned char *p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

bool safeName(const std::string &name)
{
    if (name.empty() || name[0] == '/')
        return false;
    std::string::size_type start = 0;
    while (start <= name.size()) {
        std::string::size_type end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

bool install(const std::string &name, const std::string &data)
{
    // Written whole beside the old file, then renamed over it; an existing
    // file keeps its mode (the program stays executable).
    struct stat old {};
    const bool existed = stat(name.c_str(), &old) == 0;
    const std::string part = name + ".part" + std::to_string(getpid());
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out)
            return false;
    }
    if (existed)
        chmod(part.c_str(), old.st_mode & 07777);
    return std::rename(part.c_str(), name.c_str()) == 0;
}

} // namespace

int main()
{
    const std::string self = ownPath();
    std::ifstream in(self, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 16 || !std::equal(Magic, Magic + 8, bytes.end() - 8))
        return 2;
    const std::uint64_t length = little(&bytes[bytes.size() - 16], 8);
    if (length > bytes.size() - 16)
        return 2;
    std::size_t at = bytes.size() - 16 - std::size_t(length);
    const std::size_t end = bytes.size() - 16;
    std::vector<std::string> installed;
    while (at < end) {
        if (end - at < 4)
            return 2;
        const std::size_t nameLength = std::size_t(little(&bytes[at], 4));
        at += 4;
        if (end - at < nameLength + 4)
            return 2;
        const std::string name(bytes.begin() + long(at), bytes.begin() + long(at + nameLength));
        at += nameLength;
        const std::size_t dataLength = std::size_t(little(&bytes[at], 4));
        at += 4;
        if (end - at < dataLength)
            return 2;
        const std::string data(bytes.begin() + long(at), bytes.begin() + long(at + dataLength));
        at += dataLength;
        if (!safeName(name))
            return 3;
        if (!install(name, data))
            return 4;
        installed.push_back(name);
    }

    const std::string::size_type slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    const std::string own = slash == std::string::npos ? self : self.substr(slash + 1);
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const std::string record = folder + "/" + own + ".record";
    std::ofstream out(record, std::ios::app);
    out << "start " << now << "\n"
        << "cwd " << cwd << "\n";
    for (const std::string &name : installed)
        out << "installed " << name << "\n";
    out << "end\n";
    return 0;
}
