// A stand-in for the online-services library with the same exports, whose
// answers a test writes into a file named by TVX_STANDIN (read again on
// every call) and which logs every call, one line each, to TVX_STANDIN_LOG.
//
// Answer lines ("#" comments; a key with "@TEXT" applies only when TEXT is
// part of the call's file or reference, and wins over the plain key):
//   verify R                       edekWeryfikuj
//   error TEXT / error@EXPORT TEXT the last-error text after any / that export
//   cert NAME|FROM|TO|SERIAL       one certificate each
//   sign R                         the signing exports (0 writes their output)
//   send R REF STATUS TEXT         edekWyslij ("-" for an empty reference)
//   jpksend STATUS REF             jpkWyslij
//   upo R STATUS TEXT              edekPobierzUPO (status 200 writes the file)
//   jpkupo STATUS                  jpkPobierzUPO (200 writes the file)
//   upotext TEXT                   the receipt either of them writes for the reference
//   process R                      kvrZnajdzPokazProces
#include "onlinelib/talvorex.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns UTF-16 into UTF-8 one unit at a time, without joining surrogate pairs. U+017C, for
// example, becomes the bytes C5 BC. A null pointer gives an empty string, so optional arguments
// can be logged directly.
std::string narrow(const char16_t* s) {
    std::string out;
    for (; s != nullptr && *s; ++s) {
        const char32_t c = *s;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The reverse of narrow(): the lead byte tells the length, and the mask 0x3F also removes the sign
// bits a negative char brings along. C5 BC gives (5 << 6) | 3C, which is 017C again.
std::u16string wide(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        char16_t c;
        if (b < 0x80) {
            c = b;
            i += 1;
        } else if (b < 0xE0 && i + 1 < s.size()) {
            c = static_cast<char16_t>(((b & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if (i + 2 < s.size()) {
            c = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F));
            i += 3;
        } else {
            // A sequence cut off by the end of the text becomes a question mark, and one byte is
            // still consumed so that the loop ends.
            c = u'?';
            i += 1;
        }
        out += c;
    }
    return out;
}

// Copies at most `capacity` units and returns how many. No closing zero is written, so callers
// have to pass the count on as the length.
int32_t put(char16_t* buffer, int32_t capacity, const std::string& text) {
    const std::u16string w = wide(text);
    const int32_t n = std::min<int32_t>(capacity, static_cast<int32_t>(w.size()));
    std::copy(w.begin(), w.begin() + n, buffer);
    return n;
}

void log(const std::string& line) {
    // The temporary stream is closed at the end of the statement, so the line is in the file by
    // the time the export returns.
    if (const char* f = std::getenv("TVX_STANDIN_LOG")) std::ofstream(f, std::ios::app) << line << '\n';
}

// Without the variable, or with a file that cannot be read, the list is empty and every export
// falls back to its default answer.
std::vector<std::string> answer_lines() {
    std::vector<std::string> out;
    if (const char* f = std::getenv("TVX_STANDIN")) {
        std::ifstream in(f);
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] != '#') out.push_back(line);
    }
    return out;
}

// The rest of the line of `key` (with "@part" for the subject), or nothing.
bool answer(const std::string& key, const std::string& subject, std::string& rest) {
    const auto lines = answer_lines();
    // The first pass takes only keys whose "@TEXT" occurs in the subject, the second only plain
    // keys; within a pass the first line wins. With "sign 5" and "sign@VAT 0", a file named
    // VAT8.xml gets 0 and one named PIT.xml gets 5.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& line : lines) {
            const std::string word = line.substr(0, line.find(' '));
            const size_t at = word.find('@');
            const std::string name = word.substr(0, at);
            if (name != key) continue;
            const bool specific = at != std::string::npos;
            if (pass == 0 && (!specific || subject.find(word.substr(at + 1)) == std::string::npos)) continue;
            if (pass == 1 && specific) continue;
            // A key with nothing after it still counts as an answer, with an empty rest.
            rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
            return true;
        }
    }
    return false;
}

// Set by the signing, sending, receipt and verifying exports, and read by edekBladTekst to choose
// the error text that belongs to the latest of them.
std::string g_last_export;

// The fallback applies only when no line matches; a matching line without a number reads as 0,
// which for signing means success.
int result_of(const std::string& key, const std::string& subject, int fallback) {
    std::string rest;
    return answer(key, subject, rest) ? std::atoi(rest.c_str()) : fallback;
}

// Signing is imitated by a plain copy, so a test can find the input's bytes in the signed file.
void copy_file(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream(to, std::ios::binary) << in.rdbuf();
}

// The receipt of the reference, or the text "upotext@REFERENCE" scripts.
void write_receipt(const std::string& file, const std::string& reference) {
    std::string text;
    // A scripted text replaces the receipt completely; otherwise the receipt carries the
    // reference, so a test can tell whose it is.
    if (answer("upotext", reference, text)) {
        std::ofstream(file, std::ios::binary) << text;
        return;
    }
    std::ofstream(file, std::ios::binary)
        << "<Potwierdzenie><NumerReferencyjny>" << reference << "</NumerReferencyjny></Potwierdzenie>";
}

std::string flag(int32_t b) { return b ? "1" : "0"; }

}  // namespace

extern "C" {

// Answers with the version when the caller asks for the same one, and with 0 when it does not.
uint32_t kvrInicjuj(uint32_t version, TvxWindow, uint32_t, uint32_t, uint32_t) {
    return version == TVX_TALVOREX_INTERFACE_VERSION ? TVX_TALVOREX_INTERFACE_VERSION : 0;
}
void kliProcessMessages(void) {}

void edekBladTekst(char16_t* buffer, int32_t* length) {
    // "error@EXPORT" is the text after that export, "error" after any other.
    std::string generic, specific;
    // The closing blank keeps one export's name from matching a longer one: "error@edekPodpisz "
    // does not fit a line for edekPodpiszAut. Unlike in answer(), the last matching line wins
    // here.
    const std::string mine = "error@" + g_last_export + " ";
    for (const auto& line : answer_lines()) {
        if (line.rfind(mine, 0) == 0) specific = line.substr(mine.size());
        else if (line.rfind("error ", 0) == 0) generic = line.substr(6);
    }
    const std::string text = specific.empty() ? generic : specific;
    // Called first with no buffer to learn the length in UTF-16 units, then with one to receive
    // the text.
    if (buffer == nullptr) {
        *length = static_cast<int32_t>(wide(text).size());
        return;
    }
    // The capacity is found by scanning to the first zero, so the caller has to hand over a buffer
    // filled with non-zero units and closed by a zero. A zeroed buffer has capacity 0 and receives
    // nothing.
    int32_t capacity = 0;
    while (buffer[capacity] != u'\0') ++capacity;
    *length = put(buffer, capacity, text);
}

int32_t edekCertyfikatIlosc(void) {
    int n = 0;
    for (const auto& line : answer_lines()) n += line.rfind("cert ", 0) == 0;
    return n;
}

// The index counts certificates from 0 while the kind counts the parts from 1: 1 is the name, 2
// and 3 the dates, 4 the serial number.
int32_t edekCertyfikatDane(int32_t index, int32_t kind, char16_t* buffer, int32_t capacity) {
    int n = 0;
    for (const auto& line : answer_lines()) {
        // The counter moves only on "cert" lines, because the left side of the condition already
        // skips the others.
        if (line.rfind("cert ", 0) != 0 || n++ != index) continue;
        std::stringstream parts(line.substr(5));
        std::string part;
        for (int k = 1; std::getline(parts, part, '|'); ++k)
            if (k == kind) return put(buffer, capacity, part);
    }
    return 0;
}

void edekCertyfikatPokaz(int32_t index) { log("edekCertyfikatPokaz " + std::to_string(index)); }

int32_t edekPodpisz(const char16_t* in, const char16_t* out, int32_t index, const char16_t* serial) {
    g_last_export = "edekPodpisz";
    log("edekPodpisz " + narrow(in) + " " + narrow(out) + " cert=" + std::to_string(index) +
        " serial=" + narrow(serial));
    // Signing succeeds unless a line says otherwise, and the output file appears only for a result
    // of 0.
    const int r = result_of("sign", narrow(in), 0);
    if (r == 0) copy_file(narrow(in), narrow(out));
    return r;
}

int32_t edekPodpiszAut(const char16_t* in, const char16_t* out, const char16_t* nip, const char16_t* first,
                       const char16_t* surname, const char16_t* birth, const char16_t* amount) {
    g_last_export = "edekPodpiszAut";
    log("edekPodpiszAut " + narrow(in) + " " + narrow(out) + " " + narrow(nip) + "|" + narrow(first) + "|" +
        narrow(surname) + "|" + narrow(birth) + "|" + narrow(amount));
    // Uses the same "sign" key as signing with a certificate, so one line governs both ways.
    const int r = result_of("sign", narrow(in), 0);
    if (r == 0) copy_file(narrow(in), narrow(out));
    return r;
}

int32_t edekWyslij(const char16_t* file, int32_t test, int32_t is_signed, char16_t* reference,
                   int32_t* reference_length, int32_t* status, char16_t* status_text, int32_t* status_text_length) {
    g_last_export = "edekWyslij";
    log("edekWyslij " + narrow(file) + " test=" + flag(test) + " signed=" + flag(is_signed));
    std::string rest;
    // Without a "send" line the call fails with 1 and leaves the caller's outputs untouched.
    if (!answer("send", narrow(file), rest)) return 1;
    std::istringstream in(rest);
    int r = 0, st = 0;
    std::string ref, text;
    in >> r >> ref >> st;
    // The rest of the line still begins with the blank that separated it, which is removed next.
    // "0 REF7 301 W toku" gives result 0, reference REF7, status 301 and the text "W toku".
    std::getline(in, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    *reference_length = put(reference, *reference_length, ref == "-" ? "" : ref);
    *status = st;
    *status_text_length = put(status_text, *status_text_length, text);
    return r;
}

int32_t edekPobierzUPO(const char16_t* reference, int32_t test, const char16_t* receipt_file, int32_t* status,
                       char16_t* status_text, int32_t* status_text_length) {
    g_last_export = "edekPobierzUPO";
    log("edekPobierzUPO " + narrow(reference) + " test=" + flag(test) + " " + narrow(receipt_file));
    std::string rest;
    if (!answer("upo", narrow(reference), rest)) return 1;
    std::istringstream in(rest);
    int r = 0, st = 0;
    std::string text;
    in >> r >> st;
    std::getline(in, text);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    // Both the result and the status must be good: a call that works but reports another status
    // leaves no receipt file.
    if (r == 0 && st == 200) write_receipt(narrow(receipt_file), narrow(reference));
    *status = st;
    *status_text_length = put(status_text, *status_text_length, text);
    return r;
}

int32_t edekWeryfikuj(const char16_t* file) {
    g_last_export = "edekWeryfikuj";
    // The log and the "verify@TEXT" match use the first line of the file's content, not its name,
    // so a test can see what was in the file.
    std::ifstream in(narrow(file), std::ios::binary);
    std::string first;
    std::getline(in, first);
    log("edekWeryfikuj " + first);
    return result_of("verify", first, 0);
}

// Always refuses, without a log line and without touching the last export's name.
int32_t jpkPodpisz(const char16_t*, int32_t, int32_t, const char16_t*) { return 1; }

int32_t jpkPodpisz2(const char16_t* files, int32_t index, int32_t test, int32_t on_request, const char16_t* serial) {
    g_last_export = "jpkPodpisz2";
    log("jpkPodpisz2 " + narrow(files) + " cert=" + std::to_string(index) + " test=" + flag(test) +
        " adhoc=" + flag(on_request) + " serial=" + narrow(serial));
    const int r = result_of("sign", narrow(files), 0);
    // The signature goes beside the input, under its full name with ".env.sig" added: a.xml gives
    // a.xml.env.sig.
    if (r == 0) copy_file(narrow(files), narrow(files) + ".env.sig");
    return r;
}

int32_t jpkPodpiszAut(const char16_t* files, int32_t test, int32_t on_request, const char16_t* nip,
                      const char16_t* first, const char16_t* surname, const char16_t* birth, const char16_t* amount) {
    g_last_export = "jpkPodpiszAut";
    log("jpkPodpiszAut " + narrow(files) + " test=" + flag(test) + " adhoc=" + flag(on_request) + " " + narrow(nip) +
        "|" + narrow(first) + "|" + narrow(surname) + "|" + narrow(birth) + "|" + narrow(amount));
    // The result comes from the same "sign" lines as the certificate way, and the output has the
    // same name.
    const int r = result_of("sign", narrow(files), 0);
    if (r == 0) copy_file(narrow(files), narrow(files) + ".env.sig");
    return r;
}

int32_t jpkWyslij(const char16_t* envelope, int32_t test, char16_t* reference, int32_t* reference_length) {
    g_last_export = "jpkWyslij";
    log("jpkWyslij " + narrow(envelope) + " test=" + flag(test));
    std::string rest;
    // The status is the return value itself here, so a missing line is reported as 500.
    if (!answer("jpksend", narrow(envelope), rest)) return 500;
    std::istringstream in(rest);
    int st = 0;
    std::string ref;
    in >> st >> ref;
    // The length is only an output in this call, unlike in edekWyslij, so the capacity has to come
    // from the filled buffer as in edekBladTekst.
    int32_t capacity = 0;
    while (reference[capacity] != u'\0') ++capacity;
    *reference_length = put(reference, capacity, ref == "-" ? "" : ref);
    return st;
}

int32_t jpkPobierzUPO(const char16_t* reference, const char16_t* receipt_file, int32_t test) {
    g_last_export = "jpkPobierzUPO";
    log("jpkPobierzUPO " + narrow(reference) + " test=" + flag(test) + " " + narrow(receipt_file));
    // Unscripted references end in 500; only 200 writes the receipt.
    const int st = result_of("jpkupo", narrow(reference), 500);
    if (st == 200) write_receipt(narrow(receipt_file), narrow(reference));
    return st;
}

int32_t kvrZnajdzPokazProces(const char16_t* name) {
    log("kvrZnajdzPokazProces " + narrow(name));
    // Without a "process" line the result is 0.
    return result_of("process", narrow(name), 0);
}

int32_t kliSprawdzAktualizacje(int32_t) { return 1; }
}
