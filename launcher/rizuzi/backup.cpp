/*
 * Makes, lists and restores 7z archives of a year folder by running 7-Zip as a child process. A
 * backup takes two runs on one partial file: the description first, then the data while the tables
 * are held. Listing reads nearly everything from the archive's name and opens only unprotected
 * archives, for the folder they came from. A restore unpacks into a staging folder inside the year
 * folder and lets take_restored move the files. The name ties these together: backup_name writes
 * it, list_backups matches it and restore_backup takes the kind from its last letter but one.
 */
#include "rizuzi/backup.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <system_error>

#include "rizuzi/errors.h"
#include "rizuzi/files.h"

namespace tvx::rizuzi {

namespace {

constexpr std::string_view kFailure = "Wystąpił błąd podczas archiwizacji:\n";

// Keeps the last two decimal digits, so 1 gives "01" and 2024 gives "24". A longer part would
// break the six digits that list_backups expects in a name.
std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v % 100);
    return buf;
}

// Fixed width without separators: 2024-03-05 07:08:09 gives "20240305070809", which the pattern in
// list_backups cuts up again by position.
std::string stamp14(const DateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.date().year(), t.date().month(), t.date().day(),
                  t.hour(), t.minute(), t.second());
    return buf;
}

std::string readable(const DateTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.date().year(), t.date().month(), t.date().day(),
                  t.hour(), t.minute(), t.second());
    return buf;
}

fs::path temp_root(const LauncherEnv& env) {
    return env.process.temp_dir.empty() ? fs::temp_directory_path() : env.process.temp_dir;
}

// 7-Zip reports progress as "NN%" between backspaces.
std::function<void(std::string_view)> percent_reader(const Progress& progress) {
    if (!progress) return {};
    // The last value reported lives in the returned function, so each 7-Zip run starts afresh; -1
    // lets a first "0%" through.
    return [progress, last = -1](std::string_view piece) mutable {
        for (size_t i = piece.find('%'); i != std::string_view::npos; i = piece.find('%', i + 1)) {
            // Steps back from the percent sign over its digits: in " 45%" it stops at the "4" and
            // reads 45. A sign with no digit before it is skipped.
            size_t b = i;
            while (b > 0 && piece[b - 1] >= '0' && piece[b - 1] <= '9') --b;
            if (b == i) continue;
            int v = std::stoi(std::string(piece.substr(b, i - b)));
            if (v != last && v <= 100) progress(last = v);
        }
    };
}

Result<ProcessResult> sevenzip(const LauncherEnv& env, std::vector<std::string> args, const fs::path& workdir,
                               std::optional<std::string> input, const Progress& progress) {
    ProcessSpec spec;
    spec.program = env.sevenzip;
    spec.args = std::move(args);
    spec.workdir = workdir;
    // The captured output is needed afterwards, as the reason in failure_text and as the text of
    // "backup.meta" in list_backups.
    spec.capture = true;
    spec.input = std::move(input);
    spec.on_output = percent_reader(progress);
    return run_process(spec, env.process);
}

Error failure(Err code, std::string_view text) { return error(code, std::string(kFailure) + std::string(text)); }

// The exit code is added even when 7-Zip printed nothing, so the reason is never empty: "(7-Zip:
// kod 2)".
std::string failure_text(const ProcessResult& r) {
    std::string tail = output_tail(r.output);
    return (tail.empty() ? "" : tail + "\n") + "(7-Zip: kod " + std::to_string(r.exit_code) + ")";
}

}  // namespace

std::string product_version_digits(const fs::path& program) {
    auto bytes = read_file(program);
    if (!bytes) return "000000";
    size_t at = bytes->find(kVersionTag);
    if (at == std::string::npos) return "000000";
    std::string_view rest = std::string_view(*bytes).substr(at + kVersionTag.size());
    rest = rest.substr(0, rest.find('\0'));
    int parts[3] = {0, 0, 0};
    // One number is enough; parts that are missing stay 0, so "24.1" gives "240100".
    if (std::sscanf(std::string(rest).c_str(), "%d.%d.%d", &parts[0], &parts[1], &parts[2]) < 1) return "000000";
    return two(parts[0]) + two(parts[1]) + two(parts[2]);
}

// Version 240102 and a data copy without a password give "qv240102_20240305070809_dx". There is no
// extension, and restore_backup relies on the two letters standing last.
std::string backup_name(std::string_view version6, const DateTime& when, BackupKind kind, bool with_password) {
    std::string name = "qv" + std::string(version6) + "_" + stamp14(when) + "_";
    name += kind == BackupKind::Data ? 'd' : 'p';
    name += with_password ? 'h' : 'x';
    return name;
}

std::string backup_meta(const fs::path& dir, std::string_view version6, BackupKind kind, const DateTime& when) {
    std::string text;
    text += "Dir=" + dir.string() + "\r\n";
    text += "Wersja=" + std::string(version6) + "\r\n";
    text += std::string("Tryb=") + (kind == BackupKind::Data ? "dane" : "pelny") + "\r\n";
    text += "Data=" + readable(when) + "\r\n";
    return text;
}

std::vector<std::string> backup_file_list(const fs::path& folder, BackupKind kind) {
    if (kind == BackupKind::DataAndProgram) return archive_items(folder, [](std::string_view) { return true; });
    return archive_items(folder, [](std::string_view name) {
        return ends_with_ci(name, ".dbf") || ends_with_ci(name, ".txt") || ends_with_ci(name, ".mem") ||
               ends_with_ci(name, ".fpt");
    });
}

Result<fs::path> make_backup(const BackupRequest& req, const LauncherEnv& env, const DateTime& when,
                             const Progress& progress) {
    std::error_code dir_ec;
    // The target folder has to exist already; it is not created here.
    if (!fs::is_directory(req.target, dir_ec)) return failure(Err::BackupFailed, "Brak folderu " + req.target.string());
    std::string version = product_version_digits(req.program);
    bool with_password = !req.password.empty();
    fs::path archive = req.target / backup_name(version, when, req.kind, with_password);
    // Holds the two helper files. It is also the working folder of the first 7-Zip run, so that
    // "backup.meta" is stored without a path.
    auto work = make_temp_dir(temp_root(env), "rizuzi-backup-");
    if (!work) return failure(Err::BackupFailed, work.error().message);
    std::string list;
    for (const auto& f : backup_file_list(req.folder, req.kind)) list += f + '\n';
    if (!write_file_atomic(*work / "backup.meta", backup_meta(req.folder, version, req.kind, when)) ||
        !write_file_atomic(*work / "lista.txt", list)) {
        remove_quietly(*work);
        return failure(Err::BackupFailed, work->string());
    }

    // The password goes through standard input, never on a command line that
    // other users could read.
    std::vector<std::string> common{"a", "-t7z", "-y", "-bsp1", "-scsUTF-8"};
    // A bare "-p" makes 7-Zip ask for the password; the input below answers it in both runs.
    if (with_password) common.push_back("-p");
    std::optional<std::string> input;
    if (with_password) input = req.password + "\n";

    // 7-Zip makes the archive under a temporary name: only a whole one gets
    // the backup's name.
    const Status made = write_file_atomic(archive, [&](const fs::path& partial) -> Status {
        // The description gets a run of its own before the data, which makes it the first item of
        // the archive. This run reports no progress, so the percentages belong to the data alone.
        auto meta_args = common;
        meta_args.push_back(partial.string());
        meta_args.push_back("backup.meta");
        auto first = sevenzip(env, meta_args, *work, input, {});
        // 7-Zip also exits with a nonzero code on mere warnings, such as a file it could not read;
        // such an archive is given up too.
        if (!first || first->exit_code != 0)
            return failure(Err::BackupFailed, first ? failure_text(*first) : first.error().message);
        auto files_args = common;
        files_args.push_back(partial.string());
        files_args.push_back("@" + (*work / "lista.txt").string());
        // Other workstations go on reading, their postings wait: the copy
        // holds no half-posted document.
        auto held = hold_tables_for_copy(req.folder, env);
        // Taken only after the description is stored, so that other workstations wait no longer
        // than the data copy lasts.
        if (!held) return failure(Err::BackupFailed, held.error().message);
        auto second = sevenzip(env, files_args, req.folder, input, progress);
        // Released before the result is judged, so a failed run frees the tables as well.
        held->release();
        if (!second || second->exit_code != 0)
            return failure(Err::BackupFailed, second ? failure_text(*second) : second.error().message);
        return {};
    });
    remove_quietly(*work);
    if (!made.ok()) {
        // Errors made inside the function above already carry the heading of kFailure; only those
        // of write_file_atomic itself still need it.
        if (is(made.error(), Err::BackupFailed)) return made.error();
        return failure(Err::BackupFailed, made.error().message);
    }
    return archive;
}

std::vector<BackupInfo> list_backups(const fs::path& folder, const LauncherEnv& env) {
    // The whole name has to match, so other files in the folder are passed over. Groups: 1
    // version, 2 to 7 date and time, 8 kind, 9 password.
    static const std::regex kName(R"(qv(\d{6})_(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})_([dp])([hx]))");
    std::vector<BackupInfo> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::smatch m;
        std::error_code kind_ec;
        if (!std::regex_match(name, m, kName) || !it->is_regular_file(kind_ec)) continue;
        BackupInfo b;
        b.file = it->path();
        b.version = m[1];
        b.created =
            m[2].str() + "-" + m[3].str() + "-" + m[4].str() + " " + m[5].str() + ":" + m[6].str() + ":" + m[7].str();
        b.full = m[8] == "p";
        b.protected_ = m[9] == "h";
        // No password is known here, so a protected copy keeps an empty dir. An unprotected one
        // whose description cannot be read is still listed, also with an empty dir.
        if (!b.protected_) {
            auto meta = sevenzip(env, {"e", "-so", "-y", name, "backup.meta"}, folder, std::string{}, {});
            if (meta && meta->exit_code == 0) {
                std::string_view text = meta->output;
                while (!text.empty()) {
                    size_t eol = text.find('\n');
                    std::string_view line = text.substr(0, eol);
                    // backup_meta ends its lines with CR LF; without this the CR would become part
                    // of the folder's path.
                    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
                    if (line.starts_with("Dir=")) b.dir = line.substr(4);
                    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
                }
            }
        }
        out.push_back(std::move(b));
    }
    // The date text has a fixed width and starts with the year, so comparing it as text compares
    // times. Copies of the same second are ordered by path, which keeps the list stable between
    // calls.
    std::sort(out.begin(), out.end(), [](const BackupInfo& a, const BackupInfo& b) {
        return a.created != b.created ? a.created > b.created : a.file > b.file;
    });
    return out;
}

Result<std::vector<std::string>> restore_backup(const fs::path& archive, const fs::path& folder,
                                                std::string_view password, const LauncherEnv& env,
                                                const Progress& progress) {
    // Comes before anything is unpacked: a refusal here leaves no staging folder behind. Its
    // result is needed again by take_restored.
    auto prepared = prepare_restore(archive, password, folder, env);
    if (!prepared) return failure(Err::RestoreFailed, prepared.error().message);
    // The kind letter of the name: "d" data only, "p" data and program.
    const std::string name = archive.filename().string();
    // "..._ph" gives 'p' and a full copy. Any other letter, or a name too short to have one, is
    // treated as data only.
    const CopyKind kind = name.size() >= 2 && name[name.size() - 2] == 'p' ? CopyKind::Full : CopyKind::Data;
    // Staging lies inside the year folder, normally on the same file system, so files can be moved
    // into place by renaming.
    auto staging = make_temp_dir(folder, ".rizuzi-restore-");
    if (!staging) return failure(Err::RestoreFailed, staging.error().message);
    // Without a password 7-Zip would wait for one: an empty line makes a
    // protected copy fail instead.
    auto r = sevenzip(env, {"x", "-aoa", "-y", "-bsp1", "-x!backup.meta", "-o" + staging->string(), archive.string()},
                      folder, std::string(password) + "\n", progress);
    if (!r || r->exit_code != 0) {
        remove_quietly(*staging);
        return failure(Err::RestoreFailed, r ? failure_text(*r) : r.error().message);
    }
    auto moved = take_restored(*staging, folder, env, kind, *prepared);
    // The one failure that keeps the staging folder: the move stopped partway, and deleting it
    // would lose whatever has not been moved yet.
    if (!moved && is(moved.error(), Err::RestoreInterrupted)) return moved;
    remove_quietly(*staging);
    return moved;
}

}  // namespace tvx::rizuzi
