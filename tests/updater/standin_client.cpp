// A stand-in for the main program in the updater tests: it appends its working directory
// and arguments to the file named by VORN_STANDIN_RECORD, and with "--stay" keeps running
// (at most a minute) so that it shows in the process list.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

int main(int argc, char *argv[])
{
    const char *record = std::getenv("VORN_STANDIN_RECORD");
    bool stay = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--stay")
            stay = true;
    }
    if (record != nullptr && !stay) {
        if (std::FILE *out = std::fopen(record, "a")) {
            std::fprintf(out, "cwd=%s\nargc=%d\n", std::filesystem::current_path().c_str(), argc - 1);
            std::fclose(out);
        }
    }
    if (stay)
        std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
