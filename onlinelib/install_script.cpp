/*
 * Writes the shell script that runs an installation and reads such a script back. The text is a
 * fixed head, one line with the quoted helper, staging and package paths, and an optional line
 * that removes the download folder. The reader takes these apart, requires absolute paths, then
 * writes the script again and compares. Head, quoting and parser must therefore change together,
 * or the reader refuses what the writer makes.
 */
#include "onlinelib/install_script.h"

#include <vector>

namespace tvx::online {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHead = "clear\necho Aktualizacja... Prosze czekac...\n";
// The "--" ends the options of rm, so what follows is taken as a path.
constexpr std::string_view kRemove = "rm -rf -- ";

// The words of a line of single-quoted words, as shell_quote writes them;
// nothing when the line holds anything else.
std::optional<std::vector<std::string>> quoted_words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != '\'') return std::nullopt;
        std::string word;
        for (;;) {
            const size_t close = line.find('\'', i + 1);
            if (close == std::string_view::npos) return std::nullopt;
            word += line.substr(i + 1, close - i - 1);
            i = close + 1;
            // A quote inside a word is written as '\''. For 'it'\''s' the first piece is "it"; the
            // escape adds the quote, and skipping 2 lands on the quote that opens "s", giving
            // "it's".
            if (line.substr(i, 3) != "\\''") break;
            word += '\'';
            i += 2;
        }
        words.push_back(std::move(word));
        if (i == line.size()) break;
        // Words are parted by exactly one space, and a space at the end of the line is refused.
        if (line[i] != ' ' || i + 1 == line.size()) return std::nullopt;
        ++i;
    }
    return words;
}

}  // namespace

std::string shell_quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing is special to the shell between single quotes except the quote itself, so it
        // closes the word, adds an escaped quote and opens it again.
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    return out + "'";
}

std::string install_script(const InstallScript& s) {
    std::string out(kHead);
    out += shell_quote(s.helper.string()) + " " + shell_quote(s.staging.string()) + " " +
           shell_quote(s.package.string()) + "\n";
    if (s.download_folder) out += std::string(kRemove) + shell_quote(s.download_folder->string()) + "\n";
    return out;
}

std::optional<InstallScript> read_install_script(std::string_view text) {
    if (!text.starts_with(kHead)) return std::nullopt;
    text.remove_prefix(kHead.size());
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        // The last line needs its line break too, so a script cut short is refused.
        if (eol == std::string_view::npos) return std::nullopt;
        lines.push_back(text.substr(0, eol));
        text.remove_prefix(eol + 1);
    }
    if (lines.empty() || lines.size() > 2) return std::nullopt;
    const auto words = quoted_words(lines[0]);
    if (!words || words->size() != 3) return std::nullopt;
    InstallScript s{(*words)[0], (*words)[1], (*words)[2], std::nullopt};
    if (lines.size() == 2) {
        if (!lines[1].starts_with(kRemove)) return std::nullopt;
        const auto folder = quoted_words(lines[1].substr(kRemove.size()));
        if (!folder || folder->size() != 1) return std::nullopt;
        s.download_folder = fs::path((*folder)[0]);
    }
    for (const fs::path* p : {&s.helper, &s.staging, &s.package})
        if (!p->is_absolute()) return std::nullopt;
    if (s.download_folder && !s.download_folder->is_absolute()) return std::nullopt;
    // What install_script writes for these paths, and nothing else.
    if (install_script(s) != std::string(kHead) + std::string(lines[0]) + "\n" +
                                 (lines.size() == 2 ? std::string(lines[1]) + "\n" : std::string()))
        return std::nullopt;
    return s;
}

}  // namespace tvx::online
