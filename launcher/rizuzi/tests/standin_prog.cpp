// A stand-in for the main program in the launcher's tests.  Each run takes
// the next line of "standin.script" in its working folder (none left: exit 0)
// and appends what it saw to "standin.log":
//   run=<n> start=<0|1> args=<arguments>
// A line is a list of steps: "create NAME", "delete NAME", "note NAME"
// (logs whether NAME exists), "sleep MS", "exit CODE", "crash" (ends by a signal).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int run = 1;
    if (std::ifstream count("standin.count"); count) count >> run, ++run;
    std::ofstream("standin.count", std::ios::trunc) << run;

    std::ofstream log("standin.log", std::ios::app);
    bool start = fs::exists("start");
    fs::remove("start");
    log << "run=" << run << " start=" << (start ? 1 : 0) << " args=";
    for (int i = 1; i < argc; ++i) log << (i > 1 ? " " : "") << argv[i];
    log << "\n";

    std::vector<std::string> lines;
    if (std::ifstream script("standin.script"); script)
        for (std::string line; std::getline(script, line);) lines.push_back(line);
    if (!start) return 0;  // as the real program: nothing without the marker
    if (size_t(run) > lines.size()) return 0;

    std::istringstream steps(lines[size_t(run) - 1]);
    for (std::string op, arg; steps >> op;) {
        if (op == "crash") std::raise(SIGKILL);
        if (!(steps >> arg)) break;
        if (op == "create") std::ofstream(arg) << "run " << run << "\n";
        if (op == "delete") fs::remove(arg);
        if (op == "note") log << "note " << arg << "=" << (fs::exists(arg) ? 1 : 0) << "\n";
        if (op == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
        if (op == "exit") return std::stoi(arg);
    }
    return 0;
}
