// Runs a fuzz target's LLVMFuzzerTestOneInput once over every file of the folders (and over the
// files) named on the command line, so the seeds and every input that once crashed are checked
// by the ordinary build with any compiler. A folder without files is an error: a wrong path must
// not pass as an empty corpus.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fs = std::filesystem;

namespace {

bool runFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Named first, so a crash report can be traced to its input.
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    // Never hand the target a null pointer, even for an empty file.
    bytes.push_back(0);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size() - 1);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER|FILE...\n", argv[0]);
        return 2;
    }
    int failures = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path arg(argv[i]);
        std::error_code error;
        std::vector<fs::path> files;
        if (fs::is_directory(arg, error)) {
            for (const fs::directory_entry &entry : fs::recursive_directory_iterator(arg, error))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
        } else if (fs::is_regular_file(arg, error)) {
            files.push_back(arg);
        }
        if (files.empty()) {
            std::fprintf(stderr, "%s: no inputs\n", argv[i]);
            ++failures;
            continue;
        }
        for (const fs::path &file : files)
            if (!runFile(file))
                ++failures;
        std::printf("replayed %zu inputs from %s\n", files.size(), argv[i]);
    }
    return failures == 0 ? 0 : 1;
}
