// The command line of the main program and the start-up checks that need
// no screen: the workstation name, the free-disk rule, the copy name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tvx::prog {

struct CommandLine {
    bool service_mode = false;               // "TRYBSERWISOWY"
    bool window = false;                     // "//GTWVT": read by the display layer
    bool full_screen = false;                // "//PELNYEKRAN"
    int transport = 1;                       // "//OPENSSL" gives 2
    std::optional<std::string> workstation;  // any other argument, the last one wins
};

// Every argument compared in upper case.
CommandLine parse_command_line(std::span<const std::string> args);

// The computer's network name.
std::string network_name();

// At least this much must be free on the data folder's disk.
inline constexpr uint64_t kMinFreeBytes = 1'000'000;

// True for a folder on another computer: a path written as "\\server" or
// "//server", or a folder on a network file system.
bool is_network_path(const std::filesystem::path& folder);
// Free bytes for an unprivileged user on the folder's file system; nothing
// when it cannot be learned.
std::optional<uint64_t> free_bytes(const std::filesystem::path& folder);
// The free-disk rule of start-up: false when the program must end.
bool enough_disk(std::optional<uint64_t> free, bool network);

}  // namespace tvx::prog
