// A stand-in for a program that another program starts: it records how it
// was started and ends at once.
//
// Each start appends to "<own file name>.record" in the folder named by
// STANDIN_RECORD_DIR (its own folder when unset):
//   start <milliseconds since the epoch>
//   cwd <working folder>
//   arg <argument>        (one line per argument)
//   end
// A copy whose file name begins with "Package" plays an update package: it
// also writes "installed by <file name>" into "installed.txt" in its working
// folder, the file the tests watch for a changed install.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <limits.h>
#include <unistd.h>

namespace {

std::string ownPath(const char *argv0)
{
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return argv0;
    buffer[n] = '\0';
    return buffer;
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string self = ownPath(argv[0]);
    const std::string::size_type slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    const std::string name = slash == std::string::npos ? self : self.substr(slash + 1);

    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';

    const char *dir = std::getenv("STANDIN_RECORD_DIR");
    const std::string recordDir = dir && *dir ? dir : folder;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();

    if (name.rfind("Package", 0) == 0) {
        std::ofstream installed("installed.txt", std::ios::trunc);
        installed << "installed by " << name << "\n";
    }

    // Written whole, then renamed, so a reader never sees half a record.
    const std::string record = recordDir + "/" + name + ".record";
    const std::string part = record + ".part" + std::to_string(getpid());
    {
        std::ifstream old(record);
        std::ofstream out(part, std::ios::trunc);
        out << old.rdbuf();
        out.clear();
        out << "start " << now << "\n"
            << "cwd " << cwd << "\n";
        for (int i = 1; i < argc; ++i)
            out << "arg " << argv[i] << "\n";
        out << "end\n";
    }
    std::rename(part.c_str(), record.c_str());
    return 0;
}
